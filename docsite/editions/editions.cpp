/*
 * Builds a graph of editions and answers questions of status and replacement from it. Nodes are
 * named by their index in nodes_; byKey_ finds one by its key, families_ groups those of one
 * standard, and a node's `by` holds what wholly replaces it. The constructor works in a fixed
 * order: lists, held editions, links, held editions that only links name, cycles, families. The
 * questions then change nothing and take the date as an argument. A held edition without a node is
 * found in held_ by binary search, which needs the order of numberOrder.
 */
#include "docsite/editions/editions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <set>
#include <tuple>
#include <utility>

#include "docsite/names/standard_number.h"

namespace osmerin::docsite {
namespace {

// The year a key ends with, where it ends with one: GB 50045-95 is of 1995,
// ISO 9001:2015 of 2015; 0 for none.
int yearOf(std::string_view key) {
    // Only the part after the last mark is asked, and it has to be two or four digits: -95 gives
    // 1995, -14 gives 2014, :2015 gives 2015, -101 gives 0.
    const std::size_t mark = key.find_last_of(":-");
    if (mark == std::string_view::npos) return 0;
    const std::string_view tail = key.substr(mark + 1);
    int year = 0;
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), year);
    if (error != std::errc() || end != tail.data() + tail.size()) return 0;
    if (tail.size() == 2) return year + (year >= 50 ? 1900 : 2000);
    return tail.size() == 4 ? year : 0;
}

}  // namespace

std::string_view standardKey(std::string_view key) {
    return yearOf(key) == 0 ? key : key.substr(0, key.find_last_of(":-"));
}

// Finds the node of a key or makes it, keeping the spelling of whoever names the edition first.
// Making one can move nodes_ in memory, so callers keep the index, not a reference, across a call.
std::size_t Editions::node(std::string_view number, std::string_view key) {
    if (const auto found = byKey_.find(key); found != byKey_.end()) return found->second;
    byKey_.emplace(std::string(key), nodes_.size());
    nodes_.push_back({std::string(number),
                      std::string(standardKey(key)),
                      yearOf(key),
                      std::nullopt,
                      {},
                      false,
                      nullptr,
                      {}});
    return nodes_.size() - 1;
}

std::optional<std::size_t> Editions::find(std::string_view number) const {
    const auto found = byKey_.find(numberKey(number));
    if (found == byKey_.end()) return std::nullopt;
    return found->second;
}

void Editions::link(std::size_t replaced, std::size_t by) {
    if (replaced == by) {
        notes_.push_back(quoted(nodes_[by].number) + "说代替它自己，不算");
        return;
    }
    // Both editions may state the same replacement, one as replacedBy and the other as replaces;
    // it is linked once.
    auto& replacers = nodes_[replaced].by;
    if (std::find(replacers.begin(), replacers.end(), by) == replacers.end())
        replacers.push_back(by);
}

Editions::Editions(std::vector<HeldEdition> held, Lists lists)
    : held_(std::move(held)), lists_(std::move(lists)) {
    std::size_t named = 0;
    for (const HeldEdition& each : held_) named += each.besideOthers || each.cover != nullptr;
    for (const auto& list : lists_) named += list->list.rows.size();
    nodes_.reserve(named);
    byKey_.reserve(named);
    // The newest list first: what it says stays, the older fill in.
    std::vector<const ReadStatusList*> newestFirst;
    for (const auto& list : lists_) newestFirst.push_back(list.get());
    // Lists changed at the same time keep the order they were handed over in.
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const auto* a, const auto* b) { return a->changed > b->changed; });
    for (const ReadStatusList* list : newestFirst) {
        for (const ListRow& row : list->list.rows) {
            Node& edition = nodes_[node(row.number, row.key)];
            // edition.facts holds what the newer lists said together, so the row is compared with
            // their sum, while the note names the newest list that has this edition.
            if (edition.listName != nullptr && row.facts.disagreesWith(edition.facts))
                notes_.push_back(quoted(edition.number) + "在" + quoted(*edition.listName) + "与" +
                                 quoted(list->name) + "中所说不同，以较新的" +
                                 quoted(*edition.listName) + "为准");
            // Points into a list that lists_ keeps alive.
            if (edition.listName == nullptr) edition.listName = &list->name;
            edition.facts.fillFrom(row.facts);
            edition.said = true;
        }
    }
    // A held edition is worked out where its standard has others held, its
    // cover says something, or a list names it.
    const auto hold = [&](const HeldEdition& each, bool onlyNamed) {
        // Runs twice over held_. The first pass takes editions that a list names, that have others
        // beside them or that have a cover; the second, with onlyNamed, also reaches those that
        // got a node through a link.
        const bool named = !byKey_.empty() && byKey_.contains(each.key);
        if (onlyNamed ? !named : !(named || each.besideOthers || each.cover != nullptr)) return;
        Node& edition = nodes_[node(each.number, each.key)];
        if (!edition.held) edition.held = each.docID;
        // The first pass took every edition with a cover, so the second has none left to read.
        if (each.cover == nullptr || onlyNamed) return;
        // After the lists, so a cover fills just what they left unsaid.
        edition.facts.fillFrom(*each.cover);
        edition.said = edition.said || *each.cover != EditionFacts{};
    };
    for (const HeldEdition& each : held_) hold(each, false);
    // Links name editions that may be known of nothing else.
    for (std::size_t at = 0, said = nodes_.size(); at < said; ++at) {
        // Copies: a node made here may move the others. Most have none.
        const std::vector<std::string> replacedBy = nodes_[at].facts.replacedBy;
        const std::vector<Replacement> replaces = nodes_[at].facts.replaces;
        for (const std::string& by : replacedBy) link(at, node(by));
        // A partial replacement makes no link, so by itself it does not turn the older edition
        // into a replaced one.
        for (const Replacement& replaced : replaces)
            if (!replaced.partial) link(node(replaced.number), at);
    }
    // And so a held edition alone that only a link names; the rest are
    // only looked up.
    if (!byKey_.empty())
        for (const HeldEdition& each : held_) hold(each, true);
    // The covers are lent for the constructor alone, so the pointers are not kept in held_.
    for (HeldEdition& each : held_) each.cover = nullptr;
    breakCycles();
    for (std::size_t at = 0; at < nodes_.size(); ++at) families_[nodes_[at].family].push_back(at);
    // edition takes the front as the newest and replacers walks from the back; editions without a
    // year have 0 and sort last.
    for (auto& [family, members] : families_)
        std::sort(members.begin(), members.end(),
                  [&](std::size_t a, std::size_t b) { return nodes_[a].year > nodes_[b].year; });
}

// Depth first along the links; a link back to a node on the path closes a
// cycle, which is named and cut there.
void Editions::breakCycles() {
    // onPath marks the nodes on the way being walked, done those whose links are all followed.
    // With A replaced by B and B by A, the walk from A reaches B, meets A on the path and cuts B's
    // link, so A stays replaced by B.
    enum Mark { unseen, onPath, done };
    std::vector<Mark> marks(nodes_.size(), unseen);
    for (std::size_t start = 0; start < nodes_.size(); ++start) {
        if (marks[start] != unseen) continue;
        std::vector<std::pair<std::size_t, std::size_t>> path{{start, 0}};  // node, next link
        marks[start] = onPath;
        while (!path.empty()) {
            auto& [at, next] = path.back();
            if (next == nodes_[at].by.size()) {
                marks[at] = done;
                path.pop_back();
                continue;
            }
            const std::size_t to = nodes_[at].by[next];
            if (marks[to] == onPath) {
                std::string cycle;
                bool in = false;
                for (const auto& [step, ignored] : path) {
                    in = in || step == to;
                    if (in) cycle += quoted(nodes_[step].number) + "被";
                }
                notes_.push_back(cycle + quoted(nodes_[to].number) + "代替，成环，此处断开");
                // next is not moved: after the erase it already stands at the following link.
                nodes_[at].by.erase(nodes_[at].by.begin() + static_cast<std::ptrdiff_t>(next));
                continue;
            }
            // Moved on before push_back, which may reallocate the path and leave `at` and `next`
            // dangling.
            ++next;
            if (marks[to] == unseen) {
                marks[to] = onPath;
                path.push_back({to, 0});
            }
        }
    }
}

bool Editions::inEffect(const Node& edition, Date today) const {
    // An edition with no date said counts as in effect, and so does one that takes effect today.
    return !edition.facts.effective || *edition.facts.effective <= today;
}

std::vector<std::size_t> Editions::replacers(std::size_t at, Date today) const {
    std::vector<std::size_t> found;
    for (const std::size_t by : nodes_[at].by)
        if (inEffect(nodes_[by], today)) found.push_back(by);
    const Node& edition = nodes_[at];
    // A year of 0 gives no place among the other editions, so only links count then.
    if (edition.held && edition.year != 0) {
        // The next newer edition held that is in effect; the family is newest first.
        const auto& family = families_.at(edition.family);
        // From the oldest up, so the first hit is the nearest newer one: with 1995, 2006 and 2014
        // held and in effect, 1995 gets 2006, and 2006 gets 2014.
        for (auto it = family.rbegin(); it != family.rend(); ++it) {
            const Node& newer = nodes_[*it];
            if (newer.held && newer.year > edition.year && inEffect(newer, today)) {
                if (std::find(found.begin(), found.end(), *it) == found.end()) found.push_back(*it);
                break;
            }
        }
    }
    return found;
}

EditionStatus Editions::status(std::size_t at, Date today) const {
    const EditionFacts& facts = nodes_[at].facts;
    // The order of these tests is the rule: a stated status wins over the dates, the dates over
    // the replacements. current comes only from a stated status; an edition without one that no
    // date or replacement settles is unknown.
    if (facts.status) return *facts.status;
    if (facts.withdrawn && *facts.withdrawn <= today) return EditionStatus::withdrawn;
    if (facts.effective && *facts.effective > today) return EditionStatus::upcoming;
    if (!replacers(at, today).empty()) return EditionStatus::replaced;
    return EditionStatus::unknown;
}

EditionStatus Editions::status(std::string_view number, Date today) const {
    const auto at = find(number);
    return at ? status(*at, today) : EditionStatus::unknown;
}

Editions::Standing Editions::standing(std::string_view number, Date today) const {
    Standing standing;
    const auto at = find(number);
    if (!at) return standing;
    standing.status = status(*at, today);
    const std::vector<std::size_t> direct = replacers(*at, today);
    for (const std::size_t by : direct) standing.replacedBy.push_back(nodes_[by].number);
    // Along the replacements to their ends; a cycle of the implied and the
    // linked is walked once.
    std::set<std::size_t> seen{*at};
    // With A replaced by B and B by C, replacedBy is B and inForce is C. breakCycles cuts links
    // alone; the implied step to the next newer held edition can still close a circle, which
    // `seen` ends.
    std::vector<std::size_t> open = direct;
    while (!open.empty()) {
        const std::size_t next = open.back();
        open.pop_back();
        if (!seen.insert(next).second) continue;
        const std::vector<std::size_t> further = replacers(next, today);
        if (further.empty()) standing.inForce.push_back(nodes_[next].number);
        open.insert(open.end(), further.begin(), further.end());
    }
    return standing;
}

const EditionFacts* Editions::facts(std::string_view number) const {
    const auto at = find(number);
    // A node that is merely held or linked has nothing said and gives null. The pointer reaches
    // into nodes_, so it lives no longer than this object.
    return at && nodes_[*at].said ? &nodes_[*at].facts : nullptr;
}

const HeldEdition* Editions::held(std::string_view number) const {
    const std::string key = numberKey(number);
    NumberOrder sought = numberOrder(key, codeLength(number));
    // Before every edition of the standard: the newest comes first.
    sought.year = INT_MAX;
    const auto orderOf = [](const HeldEdition& each) {
        return numberOrder(each.key, each.codeLength);
    };
    auto at = std::lower_bound(
        held_.begin(), held_.end(), sought,
        [&](const HeldEdition& each, const NumberOrder& order) { return orderOf(each) < order; });
    const std::string_view standard = standardKey(key);
    // The parts the number gives: a two-digit year (GB 50045-95) is one
    // more part of its editions' numbers.
    std::size_t parts = sought.parts.size();
    while (parts > 0 && sought.parts[parts - 1] == 0) --parts;
    for (; at != held_.end(); ++at) {
        const NumberOrder order = orderOf(*at);
        // The search relies on the order of held_ to keep editions with the same code, class and
        // leading parts together: the first that differs ends it.
        if (order.code != sought.code || order.letterClass != sought.letterClass ||
            !std::equal(sought.parts.begin(), sought.parts.begin() + parts, order.parts.begin()))
            break;
        // The number itself, or for one without a year the newest held.
        if (at->key == key || (standard == key && standardKey(at->key) == key)) return &*at;
    }
    return nullptr;
}

std::optional<std::string> Editions::edition(std::string_view number) const {
    // The very number comes first, then the newest of its standard, held or not, then a held
    // edition without a node. Families go by keys without a year, so a number whose year is not
    // known is not swapped for another year.
    if (const auto at = find(number)) return nodes_[*at].number;
    const auto family = families_.find(numberKey(number));
    if (family != families_.end()) return nodes_[family->second.front()].number;
    if (const HeldEdition* alone = held(number)) return std::string(alone->number);
    return std::nullopt;
}

std::optional<std::string> Editions::newestHeld(std::string_view number, Date today) const {
    const auto named = edition(number);
    if (!named) return std::nullopt;
    const auto start = find(*named);
    if (!start) return named;  // held alone: the newest of its standard
    // The standard's editions and all that replace them, and theirs.
    std::set<std::size_t> reached;
    std::vector<std::size_t> open{*start};
    while (!open.empty()) {
        const std::size_t at = open.back();
        open.pop_back();
        if (!reached.insert(at).second) continue;
        // An edition reached brings its whole standard, so one replacement across numbers opens
        // all known editions of the new one.
        for (const std::size_t kin : families_.at(nodes_[at].family)) open.push_back(kin);
        for (const std::size_t by : replacers(at, today)) open.push_back(by);
    }
    std::optional<std::size_t> best;
    // In force first, then not replaced, then the newest.
    const auto rank = [&](std::size_t at) {
        // Tuples compare from the left: a current 2006 edition gives (true, true, 2006) and beats
        // an upcoming 2014 one with (false, true, 2014). With none current, an unknown 2014 beats
        // a replaced 2006.
        const EditionStatus s = status(at, today);
        return std::tuple(s == EditionStatus::current,
                          s != EditionStatus::replaced && s != EditionStatus::withdrawn,
                          nodes_[at].year);
    };
    for (const std::size_t at : reached)
        if (nodes_[at].held && (!best || rank(at) > rank(*best))) best = at;
    if (!best) return std::nullopt;
    return nodes_[*best].number;
}

std::optional<std::uint64_t> Editions::heldAs(std::string_view number) const {
    if (const auto at = find(number)) return nodes_[*at].held;
    const HeldEdition* alone = held(number);
    // held answers a number without a year with the newest edition, so the key is compared to give
    // a document only for the very number asked.
    if (alone == nullptr || alone->key != numberKey(number)) return std::nullopt;
    return alone->docID;
}

std::vector<std::string> Editions::related(std::string_view number) const {
    const auto at = find(number);
    if (!at) return {};
    std::set<std::size_t> others(families_.at(nodes_[*at].family).begin(),
                                 families_.at(nodes_[*at].family).end());
    others.insert(nodes_[*at].by.begin(), nodes_[*at].by.end());
    // Links are stored on the replaced side alone, so finding what this edition replaces takes a
    // pass over all nodes.
    for (std::size_t other = 0; other < nodes_.size(); ++other) {
        const auto& by = nodes_[other].by;
        if (std::find(by.begin(), by.end(), *at) != by.end()) others.insert(other);
    }
    others.erase(*at);
    std::vector<std::size_t> held;
    // Editions known just from lists, covers' replacements or links have no document and drop out
    // here.
    for (const std::size_t other : others)
        if (nodes_[other].held) held.push_back(other);
    std::sort(held.begin(), held.end(),
              [&](std::size_t a, std::size_t b) { return nodes_[a].year > nodes_[b].year; });
    std::vector<std::string> numbers;
    for (const std::size_t other : held) numbers.push_back(nodes_[other].number);
    return numbers;
}

}  // namespace osmerin::docsite
