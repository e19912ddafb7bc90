/*
 * Holds the command-line tool's fixed words as inline constexpr C strings: the help text, the
 * state and detail strings of job lines, printf-style formats for summaries and error lines, and
 * the progress line's finishing label. As inline variables, each constant has one definition,
 * however many files include the header. The formats that end in a newline are whole lines; the
 * other strings are pieces placed inside a larger line.
 */
#pragma once

// Every text tavrelin-cli shows beside the batch's own (core/texts.h).
namespace tavrelin::cli_texts {

// OutputFailedFormat and Usage spell the same name out rather than using this constant, so
// renaming the program means editing them as well.
inline constexpr const char* ProgramName = "tavrelin-cli";

// The adjacent literals join into one string that already ends in a newline, ready to print as it
// is. It describes the exit statuses 0, 1, 2, 130 and 143 (128 plus the signal number, the shell
// convention), the JSON keys and the reason codes that scripts may depend on. Editing the text
// alone changes none of that behaviour.
inline constexpr const char* Usage =
    "Usage: tavrelin-cli [OPTION]... PATH...\n"
    "Converts QuickTime movies (.mov) to MP4 without re-encoding.\n"
    "\n"
    "Each PATH is a movie file, or a folder whose top-level .mov entries are taken\n"
    "(hidden entries and subfolders left out). Every result goes into the folder\n"
    "\"MP4 Converted\" beside its source (or into the folder of -o); nothing is\n"
    "ever overwritten. A PATH that\n"
    "cannot be taken is said on standard error, and the others are converted:\n"
    "  tavrelin-cli: cannot access 'X': No such file or directory\n"
    "  tavrelin-cli: 'X' is not a .mov file\n"
    "(with the system's own words for other reasons, such as Permission denied;\n"
    "a folder that cannot be listed is \"cannot open directory 'X': ...\").\n"
    "\n"
    "Options:\n"
    "  -r, --recursive  also take the .mov files of every subfolder, to any depth, in\n"
    "                   name order per folder; hidden entries, symbolic links to\n"
    "                   folders and folders named \"MP4 Converted\" are left out; each\n"
    "                   file is taken once; a subfolder that cannot be listed is\n"
    "                   said on standard error (\"cannot open directory 'X': ...\")\n"
    "                   and makes the exit status 1\n"
    "  -o, --output-dir DIR\n"
    "                   put every result straight into DIR (made when missing; no\n"
    "                   \"MP4 Converted\" inside it), under the same names; a second\n"
    "                   source of a name already used is NOT CONVERTED\n"
    "      --skip-existing\n"
    "                   a job whose output name is already taken is SKIPPED (a\n"
    "                   rerun over a converted folder converts only what is new)\n"
    "                   instead of NOT CONVERTED; skipped jobs are counted and do\n"
    "                   not change the exit status\n"
    "  -n, --dry-run    check every job as a conversion would (output folder can be\n"
    "                   made and written in, output name free, streams fit in MP4,\n"
    "                   file readable) and write nothing, not even the\n"
    "                   \"MP4 Converted\" folder; lines say WOULD CONVERT or\n"
    "                   NOT CONVERTED with the reason\n"
    "      --json       print JSON lines instead of tab-separated ones (see below)\n"
    "      --pcm-as-flac\n"
    "                   store integer PCM audio (Live Photos, camera and editor\n"
    "                   movies) losslessly as FLAC, so that such a movie converts\n"
    "                   instead of being refused; video and every other track are\n"
    "                   still copied unchanged, and the decoded sound is\n"
    "                   bit-identical to the source's\n"
    "      --reference FILE\n"
    "                   rebuild every PATH that is a recording interrupted before\n"
    "                   its index was written (no moov) with FILE, a movie recorded\n"
    "                   by the same camera with the same settings; a PATH with an\n"
    "                   index converts as always\n"
    "      --progress   show the progress line even when standard error is not a\n"
    "                   terminal\n"
    "  -q, --quiet      never show the progress line\n"
    "  -h, --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "  --               every later argument is a PATH\n"
    "\n"
    "Output: one line per job on standard output, printed as the job ends, in list\n"
    "order: STATE<TAB>SOURCE-PATH<TAB>DETAIL; the summary line comes last. Paths are\n"
    "printed as they are, so a name holding a tab or a newline makes these lines\n"
    "ambiguous (such a name can even pass for a line of its own): scripts should\n"
    "read --json, whose lines are exact for every name.\n"
    "While a job runs and standard error is a terminal, a progress line there shows\n"
    "the job's number of the total, its name, percent, speed and time left, then\n"
    "\"finishing…\" while the output is written to disk.\n"
    "\n"
    "With --json, each job is one JSON object on a line of its own:\n"
    "  {\"state\":\"COMPLETE\",\"source\":\"/a/b.mov\",\"output\":\"/a/MP4 Converted/b.mp4\",\n"
    "   \"detail\":\"...\",\"bytes\":123,\"seconds\":0.42}\n"
    "\"output\" is present only when a file was written; \"bytes\" is its size (0 when\n"
    "nothing was written); \"seconds\" the time the job took. \"audio\":\"flac\", after\n"
    "\"detail\", is present only on a job whose PCM audio was (in a dry run: would\n"
    "be) stored as FLAC. \"recovered\":true and \"lost_seconds\" (the length of the\n"
    "incomplete last fragment left out of an interrupted recording, null when\n"
    "unknown) are present only on a job that recovered such a recording.\n"
    "\"reason\", after \"detail\", is present only on a job that did not convert: a\n"
    "stable code for scripts, one of exists, unreadable, damaged, no_index,\n"
    "incompatible_video, incompatible_audio, pcm_needs_option (--pcm-as-flac would\n"
    "convert it), unsupported, io, cancelled, reference_mismatch (the --reference\n"
    "movie cannot rebuild it).\n"
    "\"rebuilt\":true, \"reference\" (the reference movie's name) and \"lost_seconds\"\n"
    "(about how much of the recording could not be read) are present only on a job\n"
    "that rebuilt a recording without an index with --reference.\n"
    "A path that is not valid UTF-8 is shown in \"source\"/\"output\"\n"
    "with each invalid byte replaced by U+FFFD, and given exactly, as base64 of its\n"
    "bytes, in \"source_base64\"/\"output_base64\" (present only for such paths).\n"
    "The last line holds the counts (in a dry run,\n"
    "\"converted\" counts the jobs that would convert):\n"
    "  {\"summary\":\"Finished: ...\",\"converted\":N,\"skipped\":S,\"not_converted\":M}\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM cancels the running conversion and leaves nothing of\n"
    "it behind; it and the jobs not started are listed as NOT CONVERTED, \"The\n"
    "conversion was interrupted.\" Exit status then 130 (SIGINT) or 143 (SIGTERM).\n"
    "One that comes while the PATHs are still being read (a long -r walk, say) ends\n"
    "the program at once, before any job and with nothing printed, with that status.\n"
    "\n"
    "Exit status: 0 when every job is COMPLETE, SKIPPED (or WOULD CONVERT); 1 when\n"
    "any is NOT CONVERTED, when a PATH or a subfolder could not be taken while\n"
    "others were, or when\n"
    "standard output could not be written (a full disk, say; standard error then\n"
    "says so); 2 on a usage error (one line says what is wrong), when no movie was\n"
    "taken in (every PATH refused,\n"
    "say), or when a relative PATH cannot be resolved because the current folder\n"
    "is gone.\n";

// Stands in the STATE column of a dry-run job that passed every check; the help counts it as
// success for exit status 0.
inline constexpr const char* StateWouldConvert = "WOULD CONVERT";
// Followed by the output path.
inline constexpr const char* DetailWouldConvertPrefix = "Would be written to ";
// Used instead of DetailWouldConvertPrefix for a job whose PCM audio would be stored as FLAC. Both
// end in a space, so the output path can be appended directly.
inline constexpr const char* DetailWouldConvertAsFlacPrefix =
    "Would store PCM audio losslessly as FLAC and be written to ";
// Follows "This MOV cannot become MP4 without re-encoding." when integer PCM
// audio alone stands in the way.
inline constexpr const char* PcmAsFlacWayOut = "Its PCM audio can be kept losslessly as FLAC: use --pcm-as-flac.";
// Follows "The recording was interrupted before its index was written." when
// no reference was given.
inline constexpr const char* RebuildWayOut =
    "It can be rebuilt with a movie recorded by the same camera: use --reference.";
// A complete line with its own newline, with two %s conversions that must each get a C string, in
// that order.
inline constexpr const char* MissingArgumentFormat = "%s: %s needs a FILE\n";
// The help quotes this sentence word for word, so the two must change together.
inline constexpr const char* DetailInterrupted = "The conversion was interrupted.";
// ProgressLine::text shows this after two spaces, in place of the percentage, speed and time left.
// The closing ellipsis is three UTF-8 bytes that columnsOf counts as one column, so the name gets
// two more columns of room than a byte count would give.
inline constexpr const char* ProgressFinishing = "finishing…";
// The %ld conversions need long arguments, in the order of the sentence. No trailing newline: the
// result is a sentence to place in a line, not a line.
inline constexpr const char* SummaryDryRunFormat = "Dry run: %ld would convert, %ld would not.";
// The three-count form puts the skipped count between "would convert" and "would not"; its
// arguments follow the same order.
inline constexpr const char* SummaryDryRunSkippedFormat =
    "Dry run: %ld would convert, %ld would be skipped, %ld would not.";

// Followed by the reason.
inline constexpr const char* OutputFailedFormat = "tavrelin-cli: standard output could not be written: %s\n";
// Follows the one line that says what is wrong with the command line; "%s"
// is the program's name.
inline constexpr const char* TryHelpFormat = "Try '%s --help' for more information.\n";

}  // namespace tavrelin::cli_texts
