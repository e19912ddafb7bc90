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

inline constexpr const char* ChooseFilesTitle = "Choose MOV files";
inline constexpr const char* ChooseFolderTitle = "Choose a folder containing MOV files";
inline constexpr const char* MovMimeType = "video/quicktime";

// The sender named on the desktop's notifications.
inline constexpr const char* NotificationAppName = "Tavrelin";

inline constexpr const char* NameColumn = "name";
inline constexpr const char* StatusColumn = "status";

}  // namespace tavrelin::window_texts
