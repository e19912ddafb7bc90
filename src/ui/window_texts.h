#pragma once

#include <QtGlobal>

// Every text the window shows beyond the core's own (core/texts.h), in one
// place: the English source texts of the translations (ui/translation.h),
// marked for lupdate.
namespace tavrelin::window_texts {

inline constexpr const char* WindowTitle = "Tavrelin \u2014 Lossless";
inline constexpr const char* Overline = QT_TRANSLATE_NOOP("Tavrelin", "LOCAL LINUX UTILITY");
inline constexpr const char* Tagline =
    QT_TRANSLATE_NOOP("Tavrelin", "Change the container. Preserve the original video and audio streams.");
inline constexpr const char* Note =
    QT_TRANSLATE_NOOP("Tavrelin", "Passthrough only: incompatible files are rejected rather than recompressed. "
    "Output is saved in \u201cMP4 Converted\u201d beside each source file.");

inline constexpr const char* ChooseFiles = QT_TRANSLATE_NOOP("Tavrelin", "Choose MOV files");
inline constexpr const char* ChooseFolder = QT_TRANSLATE_NOOP("Tavrelin", "Choose folder");
inline constexpr const char* ConvertAll = QT_TRANSLATE_NOOP("Tavrelin", "Convert all");
inline constexpr const char* OpenOutput = QT_TRANSLATE_NOOP("Tavrelin", "Open output folder");
inline constexpr const char* Clear = QT_TRANSLATE_NOOP("Tavrelin", "Clear");
inline constexpr const char* PcmAsFlac = QT_TRANSLATE_NOOP("Tavrelin", "PCM audio as FLAC (lossless)");
inline constexpr const char* PcmAsFlacToolTip =
    QT_TRANSLATE_NOOP("Tavrelin",
                      "Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC "
                      "\u2014 the decoded sound is bit-identical");
// Follows "This MOV cannot become MP4 without re-encoding." when integer PCM
// audio alone stands in the way.
inline constexpr const char* PcmAsFlacWayOut =
    QT_TRANSLATE_NOOP("Tavrelin",
                      "Its PCM audio can be kept losslessly as FLAC: turn on \u201cPCM audio as FLAC\u201d.");
// "Convert all" while a batch runs.
inline constexpr const char* Stop = QT_TRANSLATE_NOOP("Tavrelin", "Stop");

// Closing the window while a batch runs.
inline constexpr const char* QuitQuestion = QT_TRANSLATE_NOOP("Tavrelin", "A conversion is running. Stop it and quit?");
inline constexpr const char* StopAndQuit = QT_TRANSLATE_NOOP("Tavrelin", "Stop and Quit");
inline constexpr const char* Cancel = QT_TRANSLATE_NOOP("Tavrelin", "Cancel");

// The job table's context menu, and the table's name for assistive technology.
inline constexpr const char* RemoveFromList = QT_TRANSLATE_NOOP("Tavrelin", "Remove from list");
inline constexpr const char* ShowInFileManager = QT_TRANSLATE_NOOP("Tavrelin", "Show in file manager");
inline constexpr const char* JobTableName = QT_TRANSLATE_NOOP("Tavrelin", "Jobs");
inline constexpr const char* TryAgain = QT_TRANSLATE_NOOP("Tavrelin", "Try again");
// The table's two columns, for assistive technology (the header is not drawn).
inline constexpr const char* NameHeader = QT_TRANSLATE_NOOP("Tavrelin", "Name");
inline constexpr const char* StatusHeader = QT_TRANSLATE_NOOP("Tavrelin", "Status");
inline constexpr const char* IconName = "Tavrelin";

// Said under the summary when no file manager nor default application could
// show a folder, a file or the manual; "%1" is what was to be shown.
inline constexpr const char* NothingCouldShowFormat =
    QT_TRANSLATE_NOOP("Tavrelin",
                      "Nothing could show \u201c%1\u201d: no file manager or default application answered.");

// The batch at a glance, while it runs: the job converting of the jobs it
// has taken on, and the time the rest will take by the bytes left.
inline constexpr const char* BatchCountFormat = QT_TRANSLATE_NOOP("Tavrelin", "%1 of %2");
inline constexpr const char* TimeLeftEstimating = QT_TRANSLATE_NOOP("Tavrelin", "Estimating time left\u2026");
inline constexpr const char* TimeLeftMinutesFormat = QT_TRANSLATE_NOOP("Tavrelin", "About %1 min left");
inline constexpr const char* TimeLeftUnderAMinute = QT_TRANSLATE_NOOP("Tavrelin", "Less than a minute left");
inline constexpr const char* BatchProgressName = QT_TRANSLATE_NOOP("Tavrelin", "Batch progress");

// The window's own menu (Shift+F10 or the menu key outside the table, or a
// right click on the window), and the About box.
inline constexpr const char* Help = QT_TRANSLATE_NOOP("Tavrelin", "Help");
inline constexpr const char* About = QT_TRANSLATE_NOOP("Tavrelin", "About Tavrelin");
inline constexpr const char* ManualLocation = "man:tavrelin(1)";
inline constexpr const char* ManualName = QT_TRANSLATE_NOOP("Tavrelin", "the manual");
inline constexpr const char* SourceAddress = "https://github.com/tavrelin/tavrelin";
// "%1" is the version, "%2" the source address, "%3" the Qt version.
inline constexpr const char* AboutTextFormat = QT_TRANSLATE_NOOP("Tavrelin", "<p><b>Tavrelin %1</b></p>"
    "<p>Converts QuickTime movies to MP4 without re-encoding.</p>"
    "<p>Copyright the Tavrelin developers. Released under the MIT licence.</p>"
    "<p>Source: <a href=\"%2\">%2</a></p>"
    "<p>Uses Qt %3, libFLAC and libavcodec.</p>");

inline constexpr const char* ChooseFilesTitle = QT_TRANSLATE_NOOP("Tavrelin", "Choose MOV files");
inline constexpr const char* ChooseFolderTitle = QT_TRANSLATE_NOOP("Tavrelin", "Choose a folder containing MOV files");
inline constexpr const char* ChooseOutputFolderTitle =
    QT_TRANSLATE_NOOP("Tavrelin", "Choose the folder the MP4 files are saved to");
// Where the outputs go.
inline constexpr const char* SaveTo = QT_TRANSLATE_NOOP("Tavrelin", "Save to:");
inline constexpr const char* SaveBesideEachMovie =
    QT_TRANSLATE_NOOP("Tavrelin", "beside each movie (\u201cMP4 Converted\u201d)");
inline constexpr const char* SaveToFolderOfChoice = QT_TRANSLATE_NOOP("Tavrelin", "a folder of your choice\u2026");
// A recording interrupted before its index was written: the row menu's item,
// its chooser's title, and the way out its refusal names.
inline constexpr const char* RebuildWithReference = QT_TRANSLATE_NOOP("Tavrelin", "Rebuild with a reference movie\u2026");
inline constexpr const char* ChooseReferenceTitle =
    QT_TRANSLATE_NOOP("Tavrelin", "Choose a movie recorded by the same camera");
inline constexpr const char* RebuildWayOut = QT_TRANSLATE_NOOP(
    "Tavrelin",
    "It can be rebuilt with a movie recorded by the same camera: choose \u201cRebuild with a reference movie\u2026\u201d "
    "in its menu.");
inline constexpr const char* MovMimeType = "video/quicktime";

// The sender named on the desktop's notifications.
inline constexpr const char* NotificationAppName = "Tavrelin";

inline constexpr const char* NameColumn = "name";
inline constexpr const char* StatusColumn = "status";

}  // namespace tavrelin::window_texts
