#pragma once

#include <optional>
#include <vector>

#include "platform/file_url.h"

class QWidget;

namespace tavrelin {

// The two open dialogs. Each returns nullopt when the user cancels.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Several QuickTime movies, in the order the dialog gives them.
    virtual std::optional<std::vector<FileURL>> chooseFiles(QWidget* parent) = 0;
    // One folder.
    virtual std::optional<FileURL> chooseFolder(QWidget* parent) = 0;
    // The folder every output goes into ("Save to").
    virtual std::optional<FileURL> chooseOutputFolder(QWidget* parent) { return chooseFolder(parent); }
    // One movie to rebuild a recording without an index with.
    virtual std::optional<FileURL> chooseReference(QWidget*) { return std::nullopt; }
};

// The toolkit's file dialogs. Both start in the folder last chosen from
// (the folder of the files, or the folder itself), remembered across runs
// beside the program's other settings; the first time, in the home folder.
class DialogFileChooser final : public FileChooser {
public:
    std::optional<std::vector<FileURL>> chooseFiles(QWidget* parent) override;
    std::optional<FileURL> chooseFolder(QWidget* parent) override;
    std::optional<FileURL> chooseOutputFolder(QWidget* parent) override;
    std::optional<FileURL> chooseReference(QWidget* parent) override;
};

}  // namespace tavrelin
