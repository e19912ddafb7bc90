#include "app/command_line_path_check.h"

#include "core/source_candidates.h"

namespace tavrelin {
namespace {

std::string quoted(const std::string& argument) { return "'" + argument + "'"; }

}  // namespace

CheckedPaths checkPaths(const std::vector<std::string>& arguments, const std::vector<FileURL>& locations,
                        FileServices& files) {
    CheckedPaths checked;
    for (std::size_t i = 0; i < locations.size() && i < arguments.size(); ++i) {
        const FileURL& location = locations[i];
        // An empty argument names nothing (as for ls), not the current folder.
        if (arguments[i].empty()) {
            checked.refusals.push_back("cannot access '': No such file or directory");
            continue;
        }
        const auto kind = files.kindOfItem(location, true);
        // A file that is no movie is named so even when it cannot be read:
        // reading it would not make it one.
        if (kind && kind != ItemKind::Folder && !isMovieName(location)) {
            checked.refusals.push_back(quoted(arguments[i]) + " is not a .mov file");
        } else if (const auto error = files.accessErrorOfItem(location)) {
            const char* what = kind == ItemKind::Folder ? "cannot open directory " : "cannot access ";
            checked.refusals.push_back(what + quoted(arguments[i]) + ": " + error->localizedDescription);
        } else {
            checked.urls.push_back(location);
            checked.arguments.push_back(arguments[i]);
        }
    }
    return checked;
}

}  // namespace tavrelin
