/*
 * Reads H.264 and HEVC parameter sets and slice headers so that a stream recovered without an
 * index can be split into pictures, its key frames found and its display order rebuilt.
 * fromConfiguration turns an `avcC` or `hvcC` payload into a VideoStream whose sps_ and pps_ maps
 * addParameterSet keeps filling from in-band units; slice() resolves a slice's picture parameter
 * set id through both maps. A picture parameter set is only kept when its sequence set is already
 * held, so sequence sets must come first. PictureOrder::next takes each picture's first SliceStart
 * in decoding order and keeps the previous count state between calls.
 */
#include "platform/media/rebuild/video_stream.h"

#include <algorithm>

#include "platform/media/rebuild/bit_reader.h"

namespace tavrelin::media {
namespace {

// Parameter sets are small; a slice header is read from its first bytes.
constexpr std::size_t ParameterSetLimit = 4096;
constexpr std::size_t SliceHeaderLimit = 64;

// The profiles whose sequence set carries chroma format, bit depths and scaling lists before
// log2_max_frame_num; for any other profile those fields are absent.
bool highProfile(std::uint32_t profile) {
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 139:
    case 134: case 135:
        return true;
    default:
        return false;
    }
}

// Reads each delta_scale to know how far the list runs: next = (last + delta + 256) % 256, so last
// 8 and delta -10 give 254. A delta outside -128…127 skips more bits than any payload holds.
void skipScalingList(BitReader& r, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && !r.failed(); ++j) {
        if (next != 0) {
            const std::int32_t delta = r.se();
            if (delta < -128 || delta > 127) {
                r.skip(UINT64_MAX);
                return;
            }
            next = (last + delta + 256) % 256;
        }
        // Once next is 0 the remaining entries repeat the last value and consume no bits.
        last = next == 0 ? last : next;
    }
}

// The general part is 2+1+5+32+48+8 = 96 bits. With 2 sub-layers beyond the first there are 4 flag
// bits, then 6 padding pairs (12 bits) up to eight pairs, then 88 or 8 bits for each flag set.
void skipHevcProfileTierLevel(BitReader& r, unsigned maxSubLayersMinus1) {
    r.skip(2 + 1 + 5 + 32 + 48 + 8);
    std::array<bool, 8> profilePresent{}, levelPresent{};
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = r.flag();
        levelPresent[i] = r.flag();
    }
    if (maxSubLayersMinus1 > 0)
        for (unsigned i = maxSubLayersMinus1; i < 8; ++i) r.skip(2);
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i]) r.skip(88);
        if (levelPresent[i]) r.skip(8);
    }
}

// The width of slice_segment_address: the smallest bit count with 2^bits ≥ count, so 510 CTBs give
// 9 bits and a single CTB gives 0.
unsigned bitsFor(std::uint32_t count) {
    unsigned bits = 0;
    while (bits < 32 && (1ull << bits) < count) ++bits;
    return bits;
}

}  // namespace

std::optional<VideoStream> VideoStream::fromConfiguration(VideoCodec codec, std::span<const std::uint8_t> p) {
    // Big-endian 16-bit length prefix of each parameter set in the payload.
    auto u16 = [&](std::size_t at) { return std::size_t(p[at]) << 8 | p[at + 1]; };
    if (codec == VideoCodec::H264) {
        if (p.size() < 7 || p[0] != 1) return std::nullopt;
        // The low two bits of byte 4 are the NAL length size minus one; a size of 3 is refused.
        VideoStream stream(codec, (p[4] & 3u) + 1);
        if (stream.nalLengthSize_ == 3) return std::nullopt;
        std::size_t at = 5;
        for (int kind = 0; kind < 2; ++kind) {
            if (at >= p.size()) return std::nullopt;
            // The first count is the low five bits of its byte (sequence sets), the second a whole
            // byte (picture sets).
            const unsigned count = kind == 0 ? (p[at] & 0x1Fu) : p[at];
            ++at;
            for (unsigned i = 0; i < count; ++i) {
                // The prefix must fit and its length must fit the rest; comparing against p.size()
                // - at - 2 after the first test cannot wrap.
                if (at + 2 > p.size() || u16(at) > p.size() - at - 2) return std::nullopt;
                const auto nal = p.subspan(at + 2, u16(at));
                at += 2 + nal.size();
                if (!stream.addParameterSet(nal)) return std::nullopt;
            }
        }
        if (stream.sps_.empty() || stream.pps_.empty()) return std::nullopt;
        return stream;
    }
    // The HEVC record has a 23-byte fixed part; byte 21 holds the length size, byte 22 the number
    // of arrays, each of which starts with a type byte and a 16-bit count.
    if (p.size() < 23 || p[0] != 1) return std::nullopt;
    VideoStream stream(codec, (p[21] & 3u) + 1);
    if (stream.nalLengthSize_ == 3) return std::nullopt;
    std::size_t at = 23;
    for (unsigned a = 0; a < p[22]; ++a) {
        if (at + 3 > p.size()) return std::nullopt;
        const std::size_t count = u16(at + 1);
        at += 3;
        for (std::size_t i = 0; i < count; ++i) {
            if (at + 2 > p.size() || u16(at) > p.size() - at - 2) return std::nullopt;
            const auto nal = p.subspan(at + 2, u16(at));
            at += 2 + nal.size();
            const std::uint8_t type = stream.nalType(nal);
            // Only sequence and picture sets are parsed; every other unit in the arrays is stepped
            // over unread.
            if ((type == 33 || type == 34) && !stream.addParameterSet(nal)) return std::nullopt;
        }
    }
    if (stream.sps_.empty() || stream.pps_.empty()) return std::nullopt;
    return stream;
}

// 0xFF for an empty unit matches none of the type tests below in either codec.
std::uint8_t VideoStream::nalType(std::span<const std::uint8_t> nal) const {
    if (nal.empty()) return 0xFF;
    return codec_ == VideoCodec::H264 ? nal[0] & 0x1F : (nal[0] >> 1) & 0x3F;
}

bool VideoStream::isVcl(std::uint8_t type) const {
    // HEVC's VCL range includes reserved types; slice() refuses those.
    return codec_ == VideoCodec::H264 ? (type >= 1 && type <= 5) : type <= 31;
}

bool VideoStream::isParameterSet(std::uint8_t type) const {
    return codec_ == VideoCodec::H264 ? (type == 7 || type == 8) : (type >= 32 && type <= 34);
}

// Types the standards allow before a picture's first slice (parameter sets, delimiters, prefix SEI
// and the like); end-of-sequence units and HEVC suffix SEI are absent, so they stay with the
// picture before.
bool VideoStream::beginsAccessUnit(std::uint8_t type) const {
    if (codec_ == VideoCodec::H264) return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
    return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) || (type >= 48 && type <= 55);
}

bool VideoStream::isKey(std::uint8_t type) const {
    return codec_ == VideoCodec::H264 ? type == 5 : (type >= 16 && type <= 23);
}

bool VideoStream::addParameterSet(std::span<const std::uint8_t> nal) {
    const std::uint8_t type = nalType(nal);
    const std::size_t header = codec_ == VideoCodec::H264 ? 1 : 2;
    // A unit with the forbidden bit set or with nothing after its header is refused; at most 4096
    // unescaped payload bytes are read.
    if (nal.size() <= header || !forbiddenBitClear(nal)) return false;
    const auto rbsp = unescapedPayload(nal.subspan(header), ParameterSetLimit);
    if (codec_ == VideoCodec::H264) {
        if (type == 7) return addAvcSps(rbsp);
        if (type == 8) return addAvcPps(rbsp);
        return false;
    }
    // The video parameter set is accepted without being read or kept.
    if (type == 32) return true;  // the video parameter set holds nothing a slice header needs
    if (type == 33) return addHevcSps(rbsp);
    if (type == 34) return addHevcPps(rbsp);
    return false;
}

bool VideoStream::addAvcSps(std::span<const std::uint8_t> rbsp) {
    BitReader r(rbsp);
    SequenceParameters s;
    s.profile = r.bits(8);
    // constraint flags and level_idc.
    r.skip(16);
    s.id = r.ue();
    if (s.id > 31) return false;
    if (highProfile(s.profile)) {
        s.chromaFormat = r.ue();
        if (s.chromaFormat > 3) return false;
        if (s.chromaFormat == 3) s.separateColourPlane = r.flag();
        // bit_depth_luma_minus8 and bit_depth_chroma_minus8, each at most 6; the skipped bit after
        // them is the transform-bypass flag.
        if (r.ue() > 6 || r.ue() > 6) return false;  // bit depths
        r.skip(1);
        if (r.flag())
            for (int i = 0; i < (s.chromaFormat != 3 ? 8 : 12); ++i)
                if (r.flag()) skipScalingList(r, i < 6 ? 16 : 64);
    }
    const std::uint32_t frameNumBits = r.ue() + 4;
    if (frameNumBits > 16) return false;
    s.log2MaxFrameNum = frameNumBits;
    s.pocType = r.ue();
    if (s.pocType == 0) {
        s.log2MaxPocLsb = r.ue() + 4;
        if (s.log2MaxPocLsb > 16) return false;
    } else if (s.pocType == 1) {
        r.skip(1);
        r.se();
        r.se();
        const std::uint32_t cycle = r.ue();
        if (cycle > 255) return false;
        for (std::uint32_t i = 0; i < cycle; ++i) r.se();
    } else if (s.pocType != 2) {
        return false;
    }
    r.ue();  // max_num_ref_frames
    r.skip(1);
    // Width in macroblocks, height in map units; for 1920×1080 interlaced: 120 and 34,
    // frameMbsOnly false, so height 2×34×16 = 1088 and picSizeInMbs 120×34×2 = 8160.
    const std::uint32_t widthMbs = r.ue() + 1, heightUnits = r.ue() + 1;
    s.frameMbsOnly = r.flag();
    if (widthMbs > 1024 || heightUnits > 1024) return false;
    s.width = widthMbs * 16;
    s.height = (s.frameMbsOnly ? 1 : 2) * heightUnits * 16;
    s.picSizeInMbs = widthMbs * heightUnits * (s.frameMbsOnly ? 1 : 2);
    // Checked once after every read: values derived from a failed read are thrown away before the
    // set is stored.
    if (r.failed()) return false;
    sps_[s.id] = s;
    return true;
}

bool VideoStream::addAvcPps(std::span<const std::uint8_t> rbsp) {
    BitReader r(rbsp);
    PictureParameters p;
    p.id = r.ue();
    p.spsId = r.ue();
    r.skip(1);
    p.bottomFieldPicOrderPresent = r.flag();
    // A picture set naming a sequence set not yet held is refused, as is any failed read.
    if (r.failed() || p.id > 255 || !sps_.contains(p.spsId)) return false;
    pps_[p.id] = p;
    return true;
}

bool VideoStream::addHevcSps(std::span<const std::uint8_t> rbsp) {
    BitReader r(rbsp);
    SequenceParameters s;
    r.skip(4);
    const unsigned maxSubLayersMinus1 = r.bits(3);
    if (maxSubLayersMinus1 > 6) return false;
    r.skip(1);
    {
        // A copy of the reader skips profile space and tier to take general_profile_idc without
        // moving r.
        BitReader profile = r;
        profile.skip(3);
        s.profile = profile.bits(5);
    }
    skipHevcProfileTierLevel(r, maxSubLayersMinus1);
    s.id = r.ue();
    if (s.id > 15) return false;
    s.chromaFormat = r.ue();
    if (s.chromaFormat > 3) return false;
    if (s.chromaFormat == 3) s.separateColourPlane = r.flag();
    s.width = r.ue();
    s.height = r.ue();
    // Width and height are in luma samples; zero or above 16888 is refused.
    if (s.width == 0 || s.height == 0 || s.width > 16888 || s.height > 16888) return false;
    // conformance window offsets.
    if (r.flag())
        for (int i = 0; i < 4; ++i) r.ue();
    if (r.ue() > 8 || r.ue() > 8) return false;  // bit depths
    s.log2MaxPocLsb = r.ue() + 4;
    if (s.log2MaxPocLsb > 16) return false;
    const bool orderingForAll = r.flag();
    // Three values per sub-layer, for every sub-layer or only the highest one.
    for (unsigned i = orderingForAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        r.ue();
        r.ue();
        r.ue();
    }
    // Coding block and CTB sizes as log2; their sum capped at 6 keeps CTBs at most 64. 1920×1080
    // with 64-sample CTBs gives 30×17 = 510.
    const std::uint32_t minCb = r.ue() + 3, diff = r.ue();
    if (minCb > 6 || minCb + diff > 6) return false;
    const std::uint32_t ctb = 1u << (minCb + diff);
    s.picSizeInCtbs = ((s.width + ctb - 1) / ctb) * ((s.height + ctb - 1) / ctb);
    if (r.failed()) return false;
    sps_[s.id] = s;
    return true;
}

bool VideoStream::addHevcPps(std::span<const std::uint8_t> rbsp) {
    BitReader r(rbsp);
    PictureParameters p;
    p.id = r.ue();
    p.spsId = r.ue();
    p.dependentSliceSegments = r.flag();
    p.outputFlagPresent = r.flag();
    p.extraSliceHeaderBits = r.bits(3);
    if (r.failed() || p.id > 63 || !sps_.contains(p.spsId)) return false;
    pps_[p.id] = p;
    return true;
}

// Null when either the picture set or the sequence set it names is not held.
const SequenceParameters* VideoStream::sequence(std::uint32_t ppsId) const {
    const auto pps = pps_.find(ppsId);
    if (pps == pps_.end()) return nullptr;
    const auto sps = sps_.find(pps->second.spsId);
    return sps == sps_.end() ? nullptr : &sps->second;
}

std::optional<SliceStart> VideoStream::slice(std::span<const std::uint8_t> nal) const {
    const std::uint8_t type = nalType(nal);
    if (!forbiddenBitClear(nal) || !isVcl(type)) return std::nullopt;
    SliceStart s;
    s.nalType = type;
    s.key = isKey(type);
    if (codec_ == VideoCodec::H264) {
        if (nal.size() < 2) return std::nullopt;
        s.reference = (nal[0] & 0x60) != 0;
        // An IDR slice must have nonzero nal_ref_idc.
        if (s.key && !s.reference) return std::nullopt;
        const auto rbsp = unescapedPayload(nal.subspan(1), SliceHeaderLimit);
        BitReader r(rbsp);
        s.firstMb = r.ue();
        const std::uint32_t sliceType = r.ue();
        s.ppsId = r.ue();
        if (r.failed() || sliceType > 9) return std::nullopt;
        // Valid whenever sequence() below returns non-null, which is checked before pps is used.
        const auto pps = pps_.find(s.ppsId);
        const SequenceParameters* sps = sequence(s.ppsId);
        if (!sps || s.firstMb >= sps->picSizeInMbs) return std::nullopt;
        // An IDR picture holds only intra slices.
        if (s.key && sliceType % 5 != 2 && sliceType % 5 != 4) return std::nullopt;
        // colour_plane_id.
        if (sps->separateColourPlane) r.skip(2);
        s.frameNum = r.bits(sps->log2MaxFrameNum);
        bool field = false;
        // field_pic_flag, then bottom_field_flag for a field.
        if (!sps->frameMbsOnly) {
            field = r.flag();
            if (field) r.skip(1);
        }
        if (s.key) {
            // An IDR picture's frame_num must be 0; idr_pic_id is read and bounded.
            if (s.frameNum != 0 || r.ue() > 65535) return std::nullopt;
        }
        if (sps->pocType == 0) {
            s.pocLsb = r.bits(sps->log2MaxPocLsb);
            // delta_pic_order_cnt_bottom is read to step past it, not kept.
            if (pps->second.bottomFieldPicOrderPresent && !field) r.se();
        }
        if (r.failed()) return std::nullopt;
        s.firstInPicture = s.firstMb == 0;
        return s;
    }
    if (nal.size() < 3) return std::nullopt;
    // Reserved VCL types, and layers other than the base one, are not ours.
    if ((type >= 10 && type <= 15) || type >= 22) return std::nullopt;
    // nuh_layer_id spans the last bit of the first byte and the top five of the second;
    // temporal_id_plus1 of 0 is refused.
    const unsigned layer = ((nal[0] & 1u) << 5) | (nal[1] >> 3);
    const unsigned temporalPlus1 = nal[1] & 7u;
    if (layer != 0 || temporalPlus1 == 0) return std::nullopt;
    s.temporalId = std::uint8_t(temporalPlus1 - 1);
    if (s.key && s.temporalId != 0) return std::nullopt;
    // Even types up to 14 are sub-layer non-reference pictures.
    s.reference = !(type <= 14 && type % 2 == 0);
    const auto rbsp = unescapedPayload(nal.subspan(2), SliceHeaderLimit);
    BitReader r(rbsp);
    s.firstInPicture = r.flag();
    // no_output_of_prior_pics_flag, present only in key pictures.
    if (type >= 16 && type <= 23) r.skip(1);
    s.ppsId = r.ue();
    if (r.failed()) return std::nullopt;
    const auto pps = pps_.find(s.ppsId);
    const SequenceParameters* sps = sequence(s.ppsId);
    if (!sps) return std::nullopt;
    bool dependent = false;
    if (!s.firstInPicture) {
        if (pps->second.dependentSliceSegments) dependent = r.flag();
        // For HEVC firstMb holds the CTB address; address 0 belongs only to a first segment, so a
        // nonzero one is required here.
        const std::uint32_t address = r.bits(bitsFor(sps->picSizeInCtbs));
        if (address == 0 || address >= sps->picSizeInCtbs) return std::nullopt;
        s.firstMb = address;
    }
    // A dependent segment takes its header from the segment before, so its pocLsb stays 0.
    if (!dependent) {
        r.skip(pps->second.extraSliceHeaderBits);
        const std::uint32_t sliceType = r.ue();
        // slice_type is 0…2, and a key picture must be intra (2).
        if (sliceType > 2 || (s.key && sliceType != 2)) return std::nullopt;
        if (pps->second.outputFlagPresent) r.skip(1);
        if (sps->separateColourPlane) r.skip(2);
        // IDR pictures (19, 20) carry no pocLsb; it stays 0.
        if (type != 19 && type != 20) s.pocLsb = r.bits(sps->log2MaxPocLsb);
    }
    if (r.failed()) return std::nullopt;
    return s;
}

std::int64_t PictureOrder::next(const SliceStart& slice, const SequenceParameters& sps) {
    const std::int64_t maxLsb = std::int64_t(1) << sps.log2MaxPocLsb;
    bool reset = false;
    std::int64_t poc = 0;
    // Picture order types 1 and 2 are counted from frame_num: 2 × (offset + frame_num), minus one
    // for a non-reference picture.
    if (codec_ == VideoCodec::H264 && sps.pocType != 0) {
        // Output in decoding order, counted by frame_num.
        const std::int64_t maxFrameNum = std::int64_t(1) << sps.log2MaxFrameNum;
        if (slice.key) {
            reset = true;
            frameNumOffset_ = 0;
        } else if (prevFrameNum_ > slice.frameNum) {
            frameNumOffset_ += maxFrameNum;
        }
        poc = 2 * (frameNumOffset_ + slice.frameNum) - (slice.reference ? 0 : 1);
        prevFrameNum_ = slice.frameNum;
    } else {
        // IDR and BLA types reset the count; a CRA (21) only when it is the first picture seen.
        const bool irapReset = codec_ == VideoCodec::H264
                                   ? slice.key
                                   : (slice.nalType >= 16 && slice.nalType <= 20) || (slice.nalType == 21 && !started_);
        std::int64_t msb = 0;
        if (irapReset) {
            reset = true;
        } else {
            const std::int64_t lsb = slice.pocLsb, prev = prevLsb_;
            // The MSB follows the nearer wrap: with maxLsb 256, previous 250 and lsb 4, the gap
            // 246 ≥ 128 gives prevMsb + 256 and a count of 260 above the old MSB.
            if (lsb < prev && prev - lsb >= maxLsb / 2) msb = prevMsb_ + maxLsb;
            else if (lsb > prev && lsb - prev > maxLsb / 2) msb = prevMsb_ - maxLsb;
            else msb = prevMsb_;
        }
        poc = msb + slice.pocLsb;
        const bool updates = codec_ == VideoCodec::H264
                                 ? slice.reference
                                 : slice.temporalId == 0 && slice.reference && !(slice.nalType >= 6 && slice.nalType <= 9);
        if (updates || reset) {
            prevMsb_ = msb;
            prevLsb_ = slice.pocLsb;
        }
    }
    // Pictures after a reset are shown after everything before it; leading
    // pictures may come before their key frame by up to a whole cycle of
    // picture order counts.
    if (reset && started_) {
        // With largest 100, log2MaxPocLsb 8 and log2MaxFrameNum 4 the new base is 100 + 1 + 512 +
        // 32 = 645, leaving room for leading pictures with negative counts to stay above every
        // earlier order.
        epochBase_ = largest_ + 1 + 2 * maxLsb + 2 * (std::int64_t(1) << sps.log2MaxFrameNum);
        ++epoch_;
    }
    started_ = true;
    const std::int64_t order = epochBase_ + poc;
    largest_ = std::max(largest_, order);
    return order;
}

}  // namespace tavrelin::media
