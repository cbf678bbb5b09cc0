/*
 * Works out why a folder cannot be served, by testing access to it and then to each folder on the
 * way down from the root, and makes a folder's name fit to show.
 */
#include "docsite/library/folder_access.h"

#include <unistd.h>

#include <system_error>

#include "docsite/text/encodings.h"
#include "docsite/text/scripts.h"

namespace osmerin::docsite {
namespace fs = std::filesystem;

std::string accessTrouble(const fs::path& folder) {
    std::error_code error;
    // A parent it may not enter hides whether the folder is there at all.
    (void)fs::status(folder, error);
    if (error && error != std::errc::permission_denied)
        return "there is no folder " + folder.native() + "; searches say so until it appears";
    if (access(folder.c_str(), R_OK | X_OK) == 0) return {};
    // Made absolute so that the folders above a relative path are tested too.
    const fs::path absolute = fs::absolute(folder, error);
    for (fs::path part = absolute.root_path(); const auto& name : absolute.relative_path()) {
        part /= name;
        // Stops at the topmost folder that may not be entered. If all those above can be, the
        // folder itself is named, since its own read or enter permission failed above.
        if (access(part.c_str(), X_OK) == 0 && part != absolute) continue;
        const std::string uid = std::to_string(geteuid());
        return "this account (uid " + uid + ") may not enter " + part.native() +
               ", so it cannot serve " + folder.native() + "; run 'chmod o+x " + part.native() +
               "' (and give the folder o+rx), or 'setfacl -m u:" + uid + ":x " + part.native() +
               "' (and 'setfacl -R -m u:" + uid +
               ":rX' on the folder), or keep the library under /srv";
    }
    return {};
}

std::string folderNameOf(const fs::path& folder) {
    std::error_code error;
    // Resolving follows links, so a linked folder shows its target's name.
    fs::path path = fs::weakly_canonical(folder, error);
    if (error) path = folder;
    return withBlankControls(utf8OrGb18030Text(path.filename().native()));
}

}  // namespace osmerin::docsite
