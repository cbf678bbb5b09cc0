#include "site/parse_arena.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "site/huge_pages.h"

#if defined(__SANITIZE_ADDRESS__)
#define OSMERIN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSMERIN_ASAN 1
#endif
#endif
#ifdef OSMERIN_ASAN
#include <sanitizer/asan_interface.h>
#define POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
constexpr std::size_t redzone = 16;  // between blocks, so overruns are caught
#else
#define POISON(p, n) ((void)(p), (void)(n))
#define UNPOISON(p, n) ((void)(p), (void)(n))
constexpr std::size_t redzone = 0;
#endif

namespace osmerin {
namespace {

constexpr std::size_t reserved = std::size_t{4} << 30;        // address space only
constexpr std::size_t keptResident = std::size_t{256} << 20;  // kept between parses
// Blocks are 8-byte aligned, as libxml2's own debug allocator makes them:
// its structures hold nothing wider. Most of a tree is strings of a few
// bytes, so a smaller step saves a good part of the region.
constexpr std::size_t step = 8;
constexpr std::size_t header = step;  // the block's size

char* base = nullptr;
std::size_t used = 0;     // bump offset
std::size_t touched = 0;  // highest offset used since pages were last released
std::atomic<bool> held{false};
thread_local bool active = false;
bool spilled = false;  // some block of this parse came from the heap
// Freed small blocks by size class, for reuse within the parse; each links
// to the next through its first bytes.
constexpr std::size_t smallClasses = 1024 / step + 1;
void* freed[smallClasses] = {};

bool inRegion(const void* p) {
    const char* c = static_cast<const char*>(p);
    return base != nullptr && c >= base && c < base + reserved;
}

std::size_t& sizeOf(void* p) {
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(p) - header);
}

void*& nextFreed(void* p) {
    return *static_cast<void**>(p);
}

// Room for n bytes, in steps; never less than a free-list link.
std::size_t sizeClass(std::size_t n) {
    return (std::max<std::size_t>(n, 1) + step - 1) / step;
}

std::size_t footprint(std::size_t n) {
    return header + sizeClass(n) * step + redzone;
}

// Makes the block at `p` hold `n` bytes: they and the header usable, the
// rest of its room poisoned.
void* dress(char* p, std::size_t n) {
    UNPOISON(p - header, header + n);
    sizeOf(p) = n;
    POISON(p + n, footprint(n) - header - n);
    return p;
}

// Sets the block at `p` to `n` bytes, taking the region up to its end.
void* place(char* p, std::size_t n) {
    used = static_cast<std::size_t>(p - base) - header + footprint(n);
    touched = std::max(touched, used);
    return dress(p, n);
}

void* arenaMalloc(std::size_t n) {
    if (!active) return std::malloc(n);
    const std::size_t c = sizeClass(n);
    if (c < smallClasses && freed[c] != nullptr) {
        void* p = freed[c];
        UNPOISON(p, sizeof(void*));
        freed[c] = nextFreed(p);
        return dress(static_cast<char*>(p), n);  // same class, same room
    }
    if (used + footprint(n) > reserved) {
        spilled = true;
        return std::malloc(n);
    }
    return place(base + used + header, n);
}

// The block that ends where the region's free part starts.
bool isLast(void* p) {
    return static_cast<char*>(p) - header + footprint(sizeOf(p)) == base + used;
}

void arenaFree(void* p) {
    if (p == nullptr) return;
    if (!inRegion(p)) return std::free(p);
    if (!active) return;  // a block of a parse that is over: already dropped
    // Parsing frees many buffers right after making them: take those back,
    // and keep other small ones for the next of their size.
    const std::size_t c = sizeClass(sizeOf(p));
    if (isLast(p)) {
        used = static_cast<std::size_t>(static_cast<char*>(p) - base) - header;
    } else if (c < smallClasses) {
        UNPOISON(p, sizeof(void*));  // the room past a short block's end
        nextFreed(p) = freed[c];
        freed[c] = p;
    }
    POISON(p, c * step);  // dropped with the region; until then, off limits
}

void* arenaRealloc(void* p, std::size_t n) {
    if (p == nullptr) return arenaMalloc(n);
    if (!inRegion(p)) return std::realloc(p, n);
    if (!active) return nullptr;  // a block of a parse that is over: nothing to copy
    // A growing buffer is most often the newest block: grow it where it is.
    const std::size_t at = static_cast<std::size_t>(static_cast<char*>(p) - base) - header;
    if (isLast(p) && at + footprint(n) <= reserved) return place(static_cast<char*>(p), n);
    void* moved = arenaMalloc(n);
    if (moved != nullptr) std::memcpy(moved, p, std::min(sizeOf(p), n));
    arenaFree(p);
    return moved;
}

char* arenaStrdup(const char* s) {
    const std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(arenaMalloc(n));
    if (copy != nullptr) std::memcpy(copy, s, n);
    return copy;
}

void install() {
    xmlInitParser();  // its own allocations come from the heap and stay there
    void* region = mmap(nullptr, reserved + hugePageSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (region == MAP_FAILED) return;  // parses use the heap, as usual
    const auto at = reinterpret_cast<std::uintptr_t>(region);
    base = static_cast<char*>(region) + ((hugePageSize - at % hugePageSize) % hugePageSize);
    adviseHugePages(base, reserved);
    xmlMemSetup(arenaFree, arenaMalloc, arenaRealloc, arenaStrdup);
}

}  // namespace

ParseArena::ParseArena() {
    static std::once_flag installed;
    std::call_once(installed, install);
    holding_ = base != nullptr && !held.exchange(true);
    active = holding_;
    if (holding_) spilled = false;
}

void ParseArena::freeTree(xmlDoc* doc) const {
    if (holding_ && !spilled) return;  // all of it goes with the region
    xmlFreeDoc(doc);
}

ParseArena::~ParseArena() {
    if (!holding_) return;
    // libxml2 keeps the last error, with strings from this region, until the
    // next error frees them: let go of them while they are still ours.
    xmlResetLastError();
    active = false;
    POISON(base, used);
    used = 0;
    std::fill(std::begin(freed), std::end(freed), nullptr);
    if (touched > keptResident) {
        // After a huge result page, what a usual one would not need again is
        // the kernel's to take back when memory runs short; until then,
        // another such page reuses it without faulting it in again, which
        // on a virtual machine cost as much as the parse.
        madvise(base + keptResident, touched - keptResident, MADV_FREE);
        touched = keptResident;
    }
    held = false;
}

}  // namespace osmerin
