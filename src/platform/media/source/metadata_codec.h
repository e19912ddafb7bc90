#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/metadata_item.h"
#include "platform/media/source/movie.h"
#include "platform/media/boxes/out_box.h"

namespace tavrelin::media {

// An iTunes item whose payload is not a list of `data` boxes (the free-form
// `----` item with its `mean` and `name`) is kept whole, marked with this type.
inline constexpr std::uint32_t RawItemPayload = 0xFFFFFFFF;

// Movie-level metadata in file order:
//  - udta:   each child of moov/udta except `meta`; key = its type, value = its payload
//            (a `uuid` child's extended type included); locale = the language of a '©' text item.
//  - mdta:   moov/meta with handler `mdta` (QuickTime layout: keys + ilst); one
//            item per `data` box; key = the key name; type and locale from `data`.
//  - itunes: moov/udta/meta (a full box) ilst; one item per `data` box; key = the item type.
// Fails (FailureKind::Unreadable, with a clause naming the box) when any `keys` or
// `ilst` box of the header, those carried byte for byte in tracks included,
// does not hold what it declares: other readers refuse such a movie outright.
Result<std::vector<MetadataItem>> readMetadata(const Movie& movie);

// The first `meta` child of `parent` whose handler is `handler`, or null.
const Box* metaWithHandler(const Movie& movie, const Box* parent, FourCC handler);

// Whether buildMetadataBoxes writes `item` back (a known format, and a
// four-byte key where the box type is the key).
bool writtenBack(const MetadataItem& item);

// The boxes that carry `items` back, each in its own place:
struct MetadataBoxes {
    std::vector<OutBox> udtaChildren;  // udta items, then a udta/meta for iTunes items
    bool hasMeta = false;
    OutBox meta;  // moov/meta for mdta items (QuickTime layout: no version/flags)
};
// `movie` supplies the source's handler boxes where it has them. Time and
// memory are linear in the items; raising `cancelFlag` stops the build with
// the cancelled failure (result.h).
Result<MetadataBoxes> buildMetadataBoxes(const Movie& movie, const std::vector<MetadataItem>& items,
                                         const std::atomic<bool>* cancelFlag = nullptr);

}  // namespace tavrelin::media
