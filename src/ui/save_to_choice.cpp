/*
 * Lets the user pick where output goes: beside each movie, or a folder. Once a folder is known, it
 * is shown as item 1 and the asking item moves to the end. current_ and folder_ hold the choice;
 * each change is saved to the settings, and apply hands it to the controller.
 */
#include "ui/save_to_choice.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSettings>

#include "core/app_delegate.h"
#include "ui/controls.h"
#include "ui/file_chooser.h"
#include "ui/translation.h"
#include "ui/window_texts.h"

namespace tavrelin {
namespace {

// $XDG_CONFIG_HOME/tavrelin/tavrelin.conf, beside the PCM-as-FLAC setting.
QSettings settings() { return QSettings(QStringLiteral("tavrelin"), QStringLiteral("tavrelin")); }
constexpr const char* SaveToFolderKey = "saveToFolder";  // true: into the folder below
constexpr const char* OutputFolderKey = "outputFolder";

}  // namespace

SaveToChoice::SaveToChoice(std::shared_ptr<AppDelegate> delegate, FileChooser& chooser, QWidget* parent)
    : QWidget(parent), delegate_(std::move(delegate)), chooser_(chooser), combo_(new QComboBox) {
    setObjectName(QStringLiteral("saveToChoice"));
    auto* caption = new QLabel(uiText(window_texts::SaveTo));
    caption->setFont(systemFont(12, QFont::Medium));
    combo_->setObjectName(QStringLiteral("saveTo"));
    combo_->setFont(systemFont(12, QFont::Medium));
    combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_->addItem(uiText(window_texts::SaveBesideEachMovie));
    combo_->addItem(uiText(window_texts::SaveToFolderOfChoice));
    caption->setBuddy(combo_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(combo_);
    layout->addStretch();

    const QString remembered = settings().value(QLatin1String(OutputFolderKey)).toString();
    // A remembered folder that is no longer a directory is dropped, leaving two items.
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) showFolder(remembered);
    // Folder mode is restored only with a folder shown; a saved true with a deleted folder gives
    // 0.
    current_ = !folder_.isEmpty() && settings().value(QLatin1String(SaveToFolderKey), false).toBool() ? 1 : 0;
    combo_->setCurrentIndex(current_);
    apply();
    // `activated`, not a change of index: choosing "a folder of your
    // choice…" asks again even when it is already shown.
    connect(combo_, &QComboBox::activated, this, [this](int index) { take(index); });
}

void SaveToChoice::take(int index) {
    // The asking item is always last: index 1 with two items, 2 with three.
    const bool asks = index == combo_->count() - 1;
    if (asks) {
        const auto chosen = chooser_.chooseOutputFolder(window());
        if (chosen) showFolder(QString::fromStdString(FileURL(chosen->path()).path()));
        // A cancelled choice restores the previous index, for example 0 when the user asked from
        // two items; a chosen folder sits at index 1.
        index = chosen ? 1 : current_;
    }
    current_ = index;
    combo_->setCurrentIndex(current_);
    settings().setValue(QLatin1String(SaveToFolderKey), current_ == 1);
    // The folder is kept even when going back to index 0, so it is offered next time.
    if (!folder_.isEmpty()) settings().setValue(QLatin1String(OutputFolderKey), folder_);
    apply();
}

void SaveToChoice::showFolder(const QString& folder) {
    // A trailing '/' (other than the root's) would name the same folder twice.
    QString path = folder;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    folder_ = path;
    // The folder item is inserted once; later folders only replace its text and tooltip.
    if (combo_->count() == 2) combo_->insertItem(1, QString());
    combo_->setItemText(1, QDir::toNativeSeparators(folder_));
    combo_->setItemData(1, QDir::toNativeSeparators(folder_), Qt::ToolTipRole);
}

void SaveToChoice::apply() {
    // Index 0, or no folder known, gives the controller no folder.
    if (current_ == 1 && !folder_.isEmpty())
        delegate_->setOutputFolder(FileURL(folder_.toStdString()));
    else
        delegate_->setOutputFolder(std::nullopt);
}

}  // namespace tavrelin
