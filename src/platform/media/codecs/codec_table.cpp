/*
 * Holds the codec table: one row per sample-entry type and track kind. A row says whether the
 * entry passes as it is, is carried behind `mp4v` or `mp4a`, becomes FLAC, or is refused. Small
 * constexpr helpers fill each row's positional fields, so each row reads as a single call.
 * codecRowFor looks up a row by kind and entry type. isConfigurationOf and isCodecConfiguration
 * tell whether a box type is the configuration box some row names, with Dolby Vision's two boxes
 * added.
 */
#include "platform/media/codecs/codec_table.h"

#include <array>

#include "platform/media/codecs/dolby_configuration.h"

namespace tavrelin::media {
namespace {

using H = CodecHandling;
// Short names that keep each row of the table on one line.
constexpr TrackKind V = TrackKind::Video;
constexpr TrackKind A = TrackKind::Audio;

// Object types (ISO 14496-1, kept by the MP4 registration authority).
constexpr std::uint8_t Mpeg2VideoMain = 0x61;
// Object types stored in the rows: each video row carries one, and each audio row carries MPEG-1's
// type followed by MPEG-2's.
constexpr std::uint8_t Mpeg2Video422 = 0x65;
constexpr std::uint8_t Mpeg1Video = 0x6A;
constexpr std::uint8_t Jpeg = 0x6C;
constexpr std::uint8_t Mpeg1Audio = 0x6B;
constexpr std::uint8_t Mpeg2Audio = 0x69;

// The source each row cites for how it is stored, kept in the row's tenth field; NoHome marks the
// refused rows.
constexpr const char* Mp4ra = "MP4RA";
constexpr const char* ObjectType = "ISO 14496-1 object type (MP4RA); ffmpeg movenc";
constexpr const char* Flac = "FLAC in ISOBMFF (xiph.org); libFLAC";
constexpr const char* Dolby = "MP4RA; ETSI TS 102 366 Annex F; ffmpeg movenc";
constexpr const char* NoHome = "no MP4RA entry or object type";

// An entry MP4 knows, carried with its configuration box `box` (none: "").
template <std::size_t N>
constexpr CodecRow pass(const char (&entry)[5], TrackKind kind, const char (&box)[N], const char* format) {
    FourCC configuration;
    // N counts the literal's terminator, so only a four-letter name fills the configuration. "" (N
    // = 1), as for `apac`, leaves FourCC(), which means no configuration box.
    if constexpr (N == 5) configuration = FourCC(box);
    // Only the second of the row's two box fields is set here; passWith sets both, which makes the
    // box one the entry must carry.
    return {FourCC(entry), kind, H::Pass, 0, 0, FourCC(), configuration, nullptr, format, Mp4ra};
}
// The same, where an entry without its configuration box gets one built from
// the stream (dolby_configuration.h).
constexpr CodecRow passRebuilt(const char (&entry)[5], const char (&box)[5], const char* format) {
    // Also names buildDolbyConfiguration, so an AC-3 or E-AC-3 entry lacking `dac3` or `dec3` can
    // get one built from the stream.
    return {FourCC(entry), A, H::Pass, 0, 0, FourCC(), FourCC(box), buildDolbyConfiguration, format, Dolby};
}
// The same, where the entry type names this stream only with that box.
constexpr CodecRow passWith(const char (&entry)[5], const char (&box)[5], const char* format) {
    // Both box fields hold the same box, so `dvh1`, for example, stands only with `hvcC`, which
    // separates it from QuickTime's DVCPRO HD use of that name.
    return {FourCC(entry), V, H::Pass, 0, 0, FourCC(box), FourCC(box), nullptr, format, Mp4ra};
}
constexpr CodecRow video(const char (&entry)[5], std::uint8_t objectType, const char* format) {
    // ToMp4v rows keep the samples as they are and carry only the MPEG object type; no box is
    // named.
    return {FourCC(entry), V, H::ToMp4v, objectType, 0, FourCC(), FourCC(), nullptr, format, ObjectType};
}
constexpr CodecRow audio(FourCC entry, const char* format) {
    // Takes a FourCC so that MsMp3 can be passed as a constant. Each audio row gets both MPEG
    // audio object types.
    return {entry, A, H::ToMp4a, Mpeg1Audio, Mpeg2Audio, FourCC(), FourCC(), nullptr, format, ObjectType};
}
constexpr CodecRow pcm(const char (&entry)[5], const char* format) {
    // ToFlac rows stand only when PcmHandling::StoreAsFlac is asked for; otherwise codec_policy
    // refuses them with pcm_needs_option.
    return {FourCC(entry), A, H::ToFlac, 0, 0, FourCC(), FourCC(), nullptr, format, Flac};
}
constexpr CodecRow refuse(FourCC entry, TrackKind kind, const char* format) {
    // Refused rows carry only the format name for the refusal sentence; the literal overload below
    // forwards here.
    return {entry, kind, H::Refuse, 0, 0, FourCC(), FourCC(), nullptr, format, NoHome};
}
constexpr CodecRow refuse(const char (&entry)[5], TrackKind kind, const char* format) {
    return refuse(FourCC(entry), kind, format);
}
// PCM that even the FLAC route refuses, with the reason.
constexpr CodecRow refusePcm(const char (&entry)[5], const char* format, const char* obstacle) {
    // The eleventh argument is the obstacle that notHeld puts into the sentence in place of "MP4
    // players do not read".
    return {FourCC(entry), A, H::Refuse, 0, 0, FourCC(), FourCC(), nullptr, format, NoHome, obstacle};
}

// QuickTime's names for MPEG audio taken over from WAVE format tags
// ('ms' followed by the 16-bit tag).
constexpr FourCC MsMp3{0x6D730055u};

// Order matters only within a kind, because codecRowFor returns the first row matching both kind
// and entry. "raw " appears once as video (refused) and once as audio (PCM).
constexpr std::array Rows{
    // Video that is MP4's own.
    pass("avc1", V, "avcC", "H.264"),
    pass("avc3", V, "avcC", "H.264 (parameter sets in band)"),
    pass("hvc1", V, "hvcC", "HEVC"),
    pass("hev1", V, "hvcC", "HEVC (parameter sets in band)"),
    pass("dva1", V, "avcC", "Dolby Vision over H.264"),
    pass("dvav", V, "avcC", "Dolby Vision over H.264"),
    passWith("dvh1", "hvcC", "Dolby Vision over HEVC"),
    passWith("dvhe", "hvcC", "Dolby Vision over HEVC"),
    passWith("mp4v", "esds", "MPEG-4 Visual"),
    // MPEG-1 and MPEG-2 video, Motion JPEG: the samples as they are, behind mp4v.
    video("m1v ", Mpeg1Video, "MPEG-1 video"),
    video("m1v1", Mpeg1Video, "MPEG-1 video (Apple camcorder)"),
    video("mp1v", Mpeg1Video, "MPEG-1 video (Core Media)"),
    video("m2v1", Mpeg2VideoMain, "MPEG-2 video (Apple camcorder)"),
    video("mp2v", Mpeg2VideoMain, "MPEG-2 video (Final Cut Pro)"),
    video("hdv1", Mpeg2VideoMain, "MPEG-2 HDV 720p30"),
    video("hdv2", Mpeg2VideoMain, "MPEG-2 HDV 1080i60"),
    video("hdv3", Mpeg2VideoMain, "MPEG-2 HDV 1080i50"),
    video("hdv4", Mpeg2VideoMain, "MPEG-2 HDV 720p24"),
    video("hdv5", Mpeg2VideoMain, "MPEG-2 HDV 720p25"),
    video("hdv6", Mpeg2VideoMain, "MPEG-2 HDV 1080p24"),
    video("hdv7", Mpeg2VideoMain, "MPEG-2 HDV 1080p25"),
    video("hdv8", Mpeg2VideoMain, "MPEG-2 HDV 1080p30"),
    video("hdv9", Mpeg2VideoMain, "MPEG-2 HDV 720p60"),
    video("hdva", Mpeg2VideoMain, "MPEG-2 HDV 720p50"),
    video("xdv1", Mpeg2VideoMain, "MPEG-2 XDCAM EX 720p30"),
    video("xdv2", Mpeg2VideoMain, "MPEG-2 XDCAM HD 1080i60"),
    video("xdv3", Mpeg2VideoMain, "MPEG-2 XDCAM HD 1080i50"),
    video("xdv4", Mpeg2VideoMain, "MPEG-2 XDCAM EX 720p24"),
    video("xdv5", Mpeg2VideoMain, "MPEG-2 XDCAM EX 720p25"),
    video("xdv6", Mpeg2VideoMain, "MPEG-2 XDCAM HD 1080p24"),
    video("xdv7", Mpeg2VideoMain, "MPEG-2 XDCAM HD 1080p25"),
    video("xdv8", Mpeg2VideoMain, "MPEG-2 XDCAM HD 1080p30"),
    video("xdv9", Mpeg2VideoMain, "MPEG-2 XDCAM EX 720p60"),
    video("xdva", Mpeg2VideoMain, "MPEG-2 XDCAM EX 720p50"),
    video("xdvb", Mpeg2VideoMain, "MPEG-2 XDCAM EX 1080i60"),
    video("xdvc", Mpeg2VideoMain, "MPEG-2 XDCAM EX 1080i50"),
    video("xdvd", Mpeg2VideoMain, "MPEG-2 XDCAM EX 1080p24"),
    video("xdve", Mpeg2VideoMain, "MPEG-2 XDCAM EX 1080p25"),
    video("xdvf", Mpeg2VideoMain, "MPEG-2 XDCAM EX 1080p30"),
    video("xdhd", Mpeg2VideoMain, "MPEG-2 XDCAM HD 540p"),
    video("xd51", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 720p30"),
    video("xd54", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 720p24"),
    video("xd55", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 720p25"),
    video("xd59", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 720p60"),
    video("xd5a", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 720p50"),
    video("xd5b", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 1080i60"),
    video("xd5c", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 1080i50"),
    video("xd5d", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 1080p24"),
    video("xd5e", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 1080p25"),
    video("xd5f", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 1080p30"),
    video("xdh2", Mpeg2Video422, "MPEG-2 4:2:2 XDCAM HD422 540p"),
    video("mx3n", Mpeg2Video422, "MPEG-2 4:2:2 IMX 525/60 30 Mb/s"),
    video("mx4n", Mpeg2Video422, "MPEG-2 4:2:2 IMX 525/60 40 Mb/s"),
    video("mx5n", Mpeg2Video422, "MPEG-2 4:2:2 IMX 525/60 50 Mb/s"),
    video("mx3p", Mpeg2Video422, "MPEG-2 4:2:2 IMX 625/50 30 Mb/s"),
    video("mx4p", Mpeg2Video422, "MPEG-2 4:2:2 IMX 625/50 40 Mb/s"),
    video("mx5p", Mpeg2Video422, "MPEG-2 4:2:2 IMX 625/50 50 Mb/s"),
    video("AVmp", Mpeg2Video422, "MPEG-2 4:2:2 IMX (Avid)"),
    video("jpeg", Jpeg, "Photo-JPEG"),
    video("mjpa", Jpeg, "Motion JPEG format A"),
    // Video with no home in MP4.
    refuse("apcn", V, "Apple ProRes 422"),
    refuse("apch", V, "Apple ProRes 422 HQ"),
    refuse("apcs", V, "Apple ProRes 422 LT"),
    refuse("apco", V, "Apple ProRes 422 Proxy"),
    refuse("ap4h", V, "Apple ProRes 4444"),
    refuse("ap4x", V, "Apple ProRes 4444 XQ"),
    refuse("aprn", V, "Apple ProRes RAW"),
    refuse("aprh", V, "Apple ProRes RAW HQ"),
    refuse("dvc ", V, "DV NTSC"),
    refuse("dvcp", V, "DV PAL"),
    refuse("dvpp", V, "DVCPRO PAL"),
    refuse("dv5n", V, "DVCPRO50 NTSC"),
    refuse("dv5p", V, "DVCPRO50 PAL"),
    refuse("dvh2", V, "DVCPRO HD"),
    refuse("dvh3", V, "DVCPRO HD 30p"),
    refuse("dvh5", V, "DVCPRO HD 50i"),
    refuse("dvh6", V, "DVCPRO HD 60i"),
    refuse("dvhp", V, "DVCPRO HD 720p60"),
    refuse("dvhq", V, "DVCPRO HD 720p50"),
    refuse("AVdn", V, "DNxHD"),
    refuse("AVdh", V, "DNxHR"),
    refuse("icod", V, "Apple Intermediate Codec (AIC)"),
    refuse("mjpb", V, "Motion JPEG format B (not a JPEG bitstream)"),
    refuse("raw ", V, "uncompressed RGB"),
    refuse("2vuy", V, "uncompressed 4:2:2"),
    refuse("yuv2", V, "uncompressed 4:2:2"),
    refuse("v210", V, "uncompressed 10-bit 4:2:2"),
    refuse("v410", V, "uncompressed 10-bit 4:4:4"),
    refuse("rle ", V, "Animation"),
    refuse("rpza", V, "Apple Video"),
    refuse("smc ", V, "Apple Graphics"),
    refuse("SVQ1", V, "Sorenson Video"),
    refuse("SVQ3", V, "Sorenson Video 3"),
    refuse("cvid", V, "Cinepak"),
    refuse("h263", V, "H.263"),
    refuse("Hap1", V, "HAP"),
    refuse("Hap5", V, "HAP Alpha"),
    refuse("HapY", V, "HAP Q"),
    refuse("png ", V, "PNG"),
    // Audio that is MP4's own.
    pass("mp4a", A, "esds", "AAC (and other MPEG-4 audio)"),
    passRebuilt("ac-3", "dac3", "AC-3"),
    passRebuilt("ec-3", "dec3", "E-AC-3"),
    pass("alac", A, "alac", "Apple Lossless"),
    pass("Opus", A, "dOps", "Opus"),
    pass("fLaC", A, "dfLa", "FLAC"),
    pass("apac", A, "", "Apple Positional Audio"),
    // MPEG-1/2 audio: the frames as they are, behind mp4a.
    audio(FourCC(".mp3"), "MP3"),
    audio(MsMp3, "MP3 (WAVE format tag 0x55)"),
    audio(FourCC(".mp2"), "MPEG audio layer II"),
    audio(FourCC(".mp1"), "MPEG audio layer I"),
    // Integer PCM: no home in MP4 that players read; stored as FLAC on request
    // (pcm_format.h: up to 24 bits, up to 8 channels).
    pcm("lpcm", "PCM, integer (floating point refused)"),
    pcm("sowt", "PCM little-endian"),
    pcm("twos", "PCM big-endian"),
    pcm("in24", "PCM 24-bit"),
    pcm("raw ", "PCM 8-bit unsigned"),
    pcm("NONE", "PCM big-endian"),
    // Audio with no home in MP4.
    // FLAC holds 32-bit integers, but FFmpeg 5.1 and GStreamer 1.22 decode
    // no 32-bit FLAC: such a file would play silent.
    refusePcm("in32", "32-bit integer PCM", "FLAC players do not read"),
    refusePcm("fl32", "32-bit floating-point PCM", "FLAC cannot hold"),
    refusePcm("fl64", "64-bit floating-point PCM", "FLAC cannot hold"),
    refuse("ulaw", A, "\xc2\xb5-law"),
    refuse("alaw", A, "A-law"),
    refuse("ima4", A, "IMA 4:1"),
    refuse("QDM2", A, "QDesign Music 2"),
    refuse("QDMC", A, "QDesign Music"),
    refuse("MAC3", A, "MACE 3:1"),
    refuse("MAC6", A, "MACE 6:1"),
    refuse("agsm", A, "GSM"),
};

}  // namespace

// The whole table, in row order.
std::span<const CodecRow> codecTable() { return Rows; }

const CodecRow* codecRowFor(TrackKind kind, FourCC entry) {
    // A linear scan. It returns nullptr for an entry type with no row of that kind, which
    // codec_policy's mayStand treats as refused.
    for (const auto& row : Rows)
        if (row.kind == kind && row.entry == entry) return &row;
    return nullptr;
}

bool isConfigurationOf(TrackKind kind, FourCC box) {
    // Most rows hold FourCC() as their configuration, so without this check a zero box type would
    // match them.
    if (box == FourCC()) return false;
    for (const auto& row : Rows)
        if (row.kind == kind && row.configuration == box) return true;
    return false;
}

// No row names `dvcC` or `dvvC`, so these Dolby Vision boxes are recognised here by name.
bool isDolbyVisionConfiguration(FourCC box) { return box == FourCC("dvcC") || box == FourCC("dvvC"); }

bool isCodecConfiguration(FourCC box) {
    // A box counts if any row of either kind names it as its configuration, or if it is one of the
    // Dolby Vision boxes.
    return isConfigurationOf(TrackKind::Video, box) || isConfigurationOf(TrackKind::Audio, box) ||
           isDolbyVisionConfiguration(box);
}

}  // namespace tavrelin::media
