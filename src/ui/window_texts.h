#pragma once

// Every text the window shows beyond the core's own (core/texts.h), in one place.
namespace tavrelin::window_texts {

inline constexpr const char* WindowTitle = "Tavrelin \u2014 Lossless";
inline constexpr const char* Overline = "LOCAL LINUX UTILITY";
inline constexpr const char* Tagline = "Change the container. Preserve the original video and audio streams.";
inline constexpr const char* Note =
    "Passthrough only: incompatible files are rejected rather than recompressed. "
    "Output is saved in \u201cMP4 Converted\u201d beside each source file.";

inline constexpr const char* ChooseFiles = "Choose MOV files";
inline constexpr const char* ChooseFolder = "Choose folder";
inline constexpr const char* ConvertAll = "Convert all";
inline constexpr const char* OpenOutput = "Open output folder";
inline constexpr const char* Clear = "Clear";
inline constexpr const char* PcmAsFlac = "PCM audio as FLAC (lossless)";
inline constexpr const char* PcmAsFlacToolTip =
    "Video and other tracks are copied unchanged; PCM audio is compressed losslessly to FLAC \u2014 the decoded "
    "sound is bit-identical";
// Follows "This MOV cannot become MP4 without re-encoding." when integer PCM
// audio alone stands in the way.
inline constexpr const char* PcmAsFlacWayOut =
    "Its PCM audio can be kept losslessly as FLAC: turn on \u201cPCM audio as FLAC\u201d.";
// "Convert all" while a batch runs.
inline constexpr const char* Stop = "Stop";

// Closing the window while a batch runs.
inline constexpr const char* QuitQuestion = "A conversion is running. Stop it and quit?";
inline constexpr const char* StopAndQuit = "Stop and Quit";
inline constexpr const char* Cancel = "Cancel";

// The job table's context menu, and the table's name for assistive technology.
inline constexpr const char* RemoveFromList = "Remove from list";
inline constexpr const char* ShowInFileManager = "Show in file manager";
inline constexpr const char* JobTableName = "Jobs";
inline constexpr const char* TryAgain = "Try again";
// The table's two columns, for assistive technology (the header is not drawn).
inline constexpr const char* NameHeader = "Name";
inline constexpr const char* StatusHeader = "Status";
inline constexpr const char* IconName = "Tavrelin";

// Said under the summary when no file manager nor default application could
// show a folder, a file or the manual; "%1" is what was to be shown.
inline constexpr const char* NothingCouldShowFormat =
    "Nothing could show \u201c%1\u201d: no file manager or default application answered.";

// The batch at a glance, while it runs: the job converting of the jobs it
// has taken on, and the time the rest will take by the bytes left.
inline constexpr const char* BatchCountFormat = "%1 of %2";
inline constexpr const char* TimeLeftEstimating = "Estimating time left\u2026";
inline constexpr const char* TimeLeftMinutesFormat = "About %1 min left";
inline constexpr const char* TimeLeftUnderAMinute = "Less than a minute left";
inline constexpr const char* BatchProgressName = "Batch progress";

// The window's own menu (Shift+F10 or the menu key outside the table, or a
// right click on the window), and the About box.
inline constexpr const char* Help = "Help";
inline constexpr const char* About = "About Tavrelin";
inline constexpr const char* ManualLocation = "man:tavrelin(1)";
inline constexpr const char* ManualName = "the manual";
inline constexpr const char* SourceAddress = "https://github.com/tavrelin/tavrelin";
// "%1" is the version, "%2" the source address, "%3" the Qt version.
inline constexpr const char* AboutTextFormat =
    "<p><b>Tavrelin %1</b></p>"
    "<p>Converts QuickTime movies to MP4 without re-encoding.</p>"
    "<p>Copyright the Tavrelin developers. Released under the MIT licence.</p>"
    "<p>Source: <a href=\"%2\">%2</a></p>"
    "<p>Uses Qt %3 and libFLAC.</p>";

inline constexpr const char* ChooseFilesTitle = "Choose MOV files";
inline constexpr const char* ChooseFolderTitle = "Choose a folder containing MOV files";
inline constexpr const char* MovMimeType = "video/quicktime";

// The sender named on the desktop's notifications.
inline constexpr const char* NotificationAppName = "Tavrelin";

inline constexpr const char* NameColumn = "name";
inline constexpr const char* StatusColumn = "status";

}  // namespace tavrelin::window_texts
