// ListedDocument numbers as people write them in file names and in the search
// field: "GB/T 1.1-2020", "GBT1.1", "gb_t 1.1—2020", "GB／T 1.1".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/text/encodings.h"
#include "docsite/text/scripts.h"

namespace osmerin::docsite {

struct NamedStandard {
    std::string number;  // normalized, e.g. "GB/T 1.1-2020"
    std::string title;   // the rest of the name, possibly empty
};

// Reads a file name without its folder (UTF-8): its first standard number,
// in the official spelling, at its start or after a serial number or a
// title, however the name writes the slash, the blanks and the year; and
// the title, which is the rest of the name without the extension and a
// serial number, control characters as blanks. Nothing when the name holds
// no standard number of a known code.
std::optional<NamedStandard> readStandardName(std::string_view fileName);
// A file name as a library reads it: readStandardName's number and title,
// or for a file of a document format (isDocumentFormat) without a number,
// its title alone, with no number. Nothing for any other file, nor for
// data, code or a program (isNeverDocument) whatever its name holds.
std::optional<NamedStandard> readDocumentName(std::string_view fileName);
// The number alone, as readStandardName reads it: what an index needs.
std::optional<std::string> standardNumberIn(std::string_view fileName);

// Byte range of `number` (in its normal form) that `query` matches,
// ignoring case, blanks and how the slash is written; a query that writes a
// number as file names do is read as they are (GB_T 3100, ISO 9001-2015).
// An empty or blank query matches nothing.
struct Match {
    std::size_t from;
    std::size_t to;
};
std::optional<Match> findNumber(std::string_view number, std::string_view query);
// The same with the query's searchKey, for a query matched against many.
std::optional<Match> findKey(std::string_view number, std::string_view key);

// A number in its normal form as numbers are compared: capitals, no
// blanks, no slashes.
std::string numberKey(std::string_view number);
// How numbers are listed: by code, then by the letter class a number may
// start with (JTG B01 before JTG D40), then by the number's parts compared
// as numbers (GB/T 1 before GB/T 2 before GB/T 10), the newest year first.
struct NumberOrder {
    std::string_view code;
    std::string_view letterClass;
    std::array<std::uint32_t, 6> parts{};
    int year = 0;
    auto operator<=>(const NumberOrder& other) const {
        if (const auto c = code <=> other.code; c != 0) return c;
        if (const auto c = letterClass <=> other.letterClass; c != 0) return c;
        if (const auto p = parts <=> other.parts; p != 0) return p;
        return other.year <=> year;
    }
    bool operator==(const NumberOrder&) const = default;
};
// The order of a number from its key (numberKey) and how much of the key
// is its code (codeLength of the number).
NumberOrder numberOrder(std::string_view key, std::size_t codeLength);
std::uint8_t codeLength(std::string_view number);

// A query as numbers are compared: read as a number where it writes one,
// else capitals without blanks, slashes, "_" and "+". A query's key occurs
// in a number's key exactly when findNumber matches.
std::string searchKey(std::string_view query);
// A query's number and its kin: the same number under the code with or
// without /T or /Z (GB/T 50001 for GB 50001), which people drop and add.
// Keys as numbers are compared: the query's key is code + rest, a kin's is
// one of kinCodes + rest.
struct KinKeys {
    std::string code;
    std::string rest;
    std::vector<std::string> kinCodes;
};
// A query's searchKey and, where it writes a number whose code has such
// forms, its kin; read once for both.
struct QueryKeys {
    std::string key;
    std::optional<KinKeys> kin;
    // The key, then each kin's: every key a number that matches holds.
    std::vector<std::string> all() const;
};
QueryKeys queryKeys(std::string_view query);

}  // namespace osmerin::docsite
