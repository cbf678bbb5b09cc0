// Which edition of each standard is in force: from the editions a library
// holds, what their covers say and what its status lists say. A status list
// wins over a cover, a cover over what the editions held imply; the newer
// of two lists wins where they disagree.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "docsite/editions/edition_facts.h"
#include "docsite/editions/status_list.h"
#include "docsite/names/standard_number.h"

namespace osmerin::docsite {

// An edition the library holds, and what its cover says. Held editions are
// many (a folder of 100,000): each is a view of the index's own strings,
// handed over in the order of their numbers (numberOrder).
struct HeldEdition {
    std::string_view number;  // the site's spelling, with its year where known
    std::string_view key;     // as numbers are compared (numberKey)
    std::uint8_t codeLength;  // of the key
    std::uint64_t docID;
    // Whether another edition of its standard is held too: an edition alone
    // that no list names has nothing to work out.
    bool besideOthers = true;
    // Read while the editions are made, not kept.
    const EditionFacts* cover = nullptr;
};

// A number's key (numberKey) without its year: what its editions share.
std::string_view standardKey(std::string_view key);

// A status list as it was read.
struct ReadStatusList {
    std::string name;     // its path in the folder
    std::time_t changed;  // when its file last changed
    StatusList list;
    // A workbook that could not be read: named with why, and listed as a
    // document all the same, as it may be one.
    bool unread = false;
};

class Editions {
  public:
    Editions() = default;
    using Lists = std::vector<std::shared_ptr<const ReadStatusList>>;
    Editions(std::vector<HeldEdition> held, Lists lists);

    struct Standing {
        EditionStatus status = EditionStatus::unknown;
        // What replaces it, in force by then: the next edition held, or what
        // a list or a cover names.
        std::vector<std::string> replacedBy;
        // Where its replacements lead: the editions in force now.
        std::vector<std::string> inForce;
    };
    Standing standing(std::string_view number, Date today) const;
    // Its status alone, as a listing shows it.
    EditionStatus status(std::string_view number, Date today) const;
    // What the lists and the cover say of an edition, merged; none where
    // nothing is said.
    const EditionFacts* facts(std::string_view number) const;
    // The edition a number means: itself where it is known; for one without
    // a year, the newest edition known of its standard.
    std::optional<std::string> edition(std::string_view number) const;
    // The newest edition the library holds of the standard, following
    // replacements across numbers, and the one in force where that is
    // known; none where it holds none.
    std::optional<std::string> newestHeld(std::string_view number, Date today) const;
    // The document that holds an edition (the first of several copies).
    std::optional<std::uint64_t> heldAs(std::string_view number) const;
    // The other editions held of the same standard, or that replace or are
    // replaced by it, newest first.
    std::vector<std::string> related(std::string_view number) const;

    const Lists& lists() const { return lists_; }
    // What was put right: cycles broken, lists that disagreed.
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    struct Node {
        std::string number;
        std::string family;  // the number's key without its year
        int year = 0;
        std::optional<std::uint64_t> held;  // its docID, where the library holds it
        EditionFacts facts;
        bool said = false;                      // by a list or a cover
        const std::string* listName = nullptr;  // of the list that said it, where one did
        std::vector<std::size_t> by;            // wholly replaced by these
    };
    std::size_t node(std::string_view number, std::string_view key);
    std::size_t node(std::string_view number) { return node(number, numberKey(number)); }
    std::optional<std::size_t> find(std::string_view number) const;
    // A held edition looked up by its number, for one that nothing is
    // worked out for (alone of its standard and named by no list); for a
    // number without a year, the newest held.
    const HeldEdition* held(std::string_view number) const;
    void link(std::size_t replaced, std::size_t by);
    void breakCycles();
    bool inEffect(const Node& node, Date today) const;
    // What replaces a node by `today`: the links, and the next newer edition
    // held of its standard.
    std::vector<std::size_t> replacers(std::size_t at, Date today) const;
    EditionStatus status(std::size_t at, Date today) const;

    std::vector<Node> nodes_;
    // Looked up by a key's view, without a copy.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    template <typename T>
    using ByKey = std::unordered_map<std::string, T, KeyHash, std::equal_to<>>;
    ByKey<std::size_t> byKey_;
    ByKey<std::vector<std::size_t>> families_;  // newest first
    std::vector<HeldEdition> held_;             // in the order of their numbers
    Lists lists_;
    std::vector<std::string> notes_;
};

}  // namespace osmerin::docsite
