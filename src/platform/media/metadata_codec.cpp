/*
 * Reads movie-level metadata into MetadataItems and builds it back into boxes, in three formats:
 * the plain children of `udta`, the iTunes `meta` (handler `mdir`) inside `udta`, and the
 * QuickTime `meta` (handler `mdta`) directly in `moov`, which pairs a `keys` list with an `ilst`.
 * Reading goes from readMetadata through a reader for each format to readDataBoxes, which turns
 * each `data` box into one item with its type and locale. Building sorts the items by format,
 * reuses the source `hdlr` when there is one, and groups items with the same key into one `ilst`
 * entry. iTunes entries that are not made only of `data` boxes are kept whole as RawItemPayload so
 * they are written back unchanged.
 */
#include "platform/media/metadata_codec.h"

#include <string>

#include "platform/media/byte_cursor.h"
#include "platform/media/byte_writer.h"

namespace tavrelin::media {
namespace {

std::string text(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

// Returns the first `meta` child of `parent` whose `hdlr` names `handler`; a null parent gives
// null. The skipped 8 bytes are the hdlr's version/flags and pre_defined fields, after which comes
// the handler type.
const Box* metaWithHandler(const Movie& movie, const Box* parent, FourCC handler) {
    if (!parent) return nullptr;
    for (const auto& child : parent->children) {
        if (child.header.type != FourCC("meta")) continue;
        const Box* hdlr = child.child(FourCC("hdlr"));
        if (!hdlr) continue;
        ByteCursor c(movie.payloadOf(*hdlr));
        c.skip(8);
        // A `hdlr` too short to hold the handler field sets failed() and is never matched.
        if (FourCC(c.u32()) == handler && !c.failed()) return &child;
    }
    return nullptr;
}

namespace {

// The `data` boxes of one ilst entry, each an item; false when the entry holds
// anything else.
bool readDataBoxes(std::span<const std::uint8_t> entryPayload, const std::string& format, const std::string& key,
                   std::vector<MetadataItem>& out) {
    std::vector<MetadataItem> found;
    ByteCursor c(entryPayload);
    while (c.remaining() > 0) {
        const std::uint32_t size = c.u32();
        const FourCC type(c.u32());
        // Each child must be a `data` box of at least 16 bytes (header, type, locale) that fits in
        // the entry. On anything else the whole entry is refused, and nothing is appended, since
        // items go into `found` first.
        if (c.failed() || type != FourCC("data") || size < 16 || size - 8 > c.remaining()) return false;
        ByteCursor d(c.bytes(size - 8));
        MetadataItem item;
        item.format = format;
        item.key = key;
        item.dataType = d.u32();
        item.locale = d.u32();
        const auto value = d.rest();
        item.value.assign(value.begin(), value.end());
        found.push_back(std::move(item));
    }
    // An empty entry also counts as refused, so the iTunes reader keeps it raw.
    if (found.empty()) return false;
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

// The entries of an `ilst` box: (type, payload) pairs.
template <class Visit>
void forEachEntry(std::span<const std::uint8_t> ilstPayload, Visit visit) {
    ByteCursor c(ilstPayload);
    while (c.remaining() >= 8) {
        const std::uint32_t size = c.u32();
        const std::uint32_t type = c.u32();
        // A bad size ends the list; entries already visited stay, and a tail shorter than 8 bytes
        // is ignored.
        if (size < 8 || size - 8 > c.remaining()) return;
        visit(type, c.bytes(size - 8));
    }
}

void readUserData(const Movie& movie, const Box& udta, std::vector<MetadataItem>& out) {
    const Box* itunes = metaWithHandler(movie, &udta, FourCC("mdir"));
    for (const auto& child : udta.children) {
        // The iTunes `meta` is read by readITunesMetadata and is not also reported as a user-data
        // item.
        if (&child == itunes) continue;
        MetadataItem item;
        item.format = MetadataFormatQuickTimeUserData;
        item.key = child.header.type.bytes();
        const auto payload = movie.payloadOf(child);
        item.value.assign(payload.begin(), payload.end());
        // A '©' text item: 16-bit length, 16-bit language, then the text.
        if ((child.header.type.value() >> 24) == 0xA9 && payload.size() >= 4) {
            const std::size_t length = std::size_t(payload[0]) << 8 | payload[1];
            if (length + 4 <= payload.size()) item.locale = std::uint32_t(payload[2]) << 8 | payload[3];
        }
        out.push_back(std::move(item));
    }
}

void readQuickTimeMetadata(const Movie& movie, const Box& meta, std::vector<MetadataItem>& out) {
    const Box* keysBox = meta.child(FourCC("keys"));
    const Box* ilst = meta.child(FourCC("ilst"));
    if (!keysBox || !ilst) return;
    std::vector<std::string> keys;
    ByteCursor k(movie.payloadOf(*keysBox));
    k.skip(4);
    const std::uint32_t count = k.u32();
    // Each key takes at least 8 bytes, so a count that cannot fit is refused before the loop;
    // widening to 64 bits keeps count * 8 from overflowing.
    if (k.failed() || std::uint64_t(count) * 8 > k.remaining()) return;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = k.u32();
        k.skip(4);  // namespace, 'mdta'
        // A size under 8 would make size - 8 wrap around.
        if (k.failed() || size < 8) return;
        keys.push_back(text(k.bytes(size - 8)));
        if (k.failed()) return;
    }
    forEachEntry(movie.payloadOf(*ilst), [&](std::uint32_t index, std::span<const std::uint8_t> payload) {
        // In this format an entry's type is a 1-based index into `keys`. Entries out of range, or
        // with content other than `data` boxes, are dropped.
        if (index >= 1 && index <= keys.size())
            readDataBoxes(payload, MetadataFormatQuickTimeMetadata, keys[index - 1], out);
    });
}

void readITunesMetadata(const Movie& movie, const Box& meta, std::vector<MetadataItem>& out) {
    const Box* ilst = meta.child(FourCC("ilst"));
    if (!ilst) return;
    forEachEntry(movie.payloadOf(*ilst), [&](std::uint32_t type, std::span<const std::uint8_t> payload) {
        const std::string key = FourCC(type).bytes();
        if (readDataBoxes(payload, MetadataFormatiTunesMetadata, key, out)) return;
        MetadataItem item{MetadataFormatiTunesMetadata, key, RawItemPayload, 0, {payload.begin(), payload.end()}};
        out.push_back(std::move(item));
    });
}

// The size is 16 + the value: 8 bytes of header plus the type and locale words.
std::vector<std::uint8_t> dataBox(const MetadataItem& item) {
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.u32(std::uint32_t(16 + item.value.size()));
    w.fourcc(FourCC("data"));
    w.u32(item.dataType);
    w.u32(item.locale);
    w.bytes(item.value);
    return out;
}

// ilst entries: consecutive items with the same key share one entry, as a
// key with several values (e.g. per locale) was stored.
template <class EntryType>
OutBox buildItemList(const std::vector<const MetadataItem*>& items, EntryType entryType) {
    std::vector<OutBox> entries;
    for (std::size_t i = 0; i < items.size();) {
        std::vector<std::uint8_t> payload;
        std::size_t j = i;
        // A raw item is always an entry of its own, holding its stored payload. For items A(en),
        // A(fr), B, the result is two entries: A with two `data` boxes, then B.
        if (items[i]->dataType == RawItemPayload) {
            payload = items[i]->value;
            j = i + 1;
        } else {
            for (; j < items.size() && items[j]->key == items[i]->key && items[j]->dataType != RawItemPayload; ++j) {
                const auto box = dataBox(*items[j]);
                payload.insert(payload.end(), box.begin(), box.end());
            }
        }
        entries.push_back(OutBox::built(entryType(*items[i]), std::move(payload)));
        i = j;
    }
    return OutBox::built(FourCC("ilst"), {}, std::move(entries));
}

// hdlr fields: version/flags, pre_defined, handler type, a manufacturer word, 8 reserved zero
// bytes, and an empty name ending in a zero byte.
std::vector<std::uint8_t> handlerFields(FourCC handler, std::uint32_t manufacturer) {
    std::vector<std::uint8_t> fields;
    ByteWriter w(fields);
    w.u32(0);
    w.u32(0);
    w.fourcc(handler);
    w.u32(manufacturer);
    w.zeros(8);
    w.u8(0);
    return fields;
}

// Uses the first four bytes of the key, padding short keys with spaces: "nam" becomes "nam ".
FourCC keyType(const std::string& key) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (i < key.size() ? std::uint8_t(key[i]) : 0x20);
    return FourCC(v);
}

}  // namespace

// Items come in the order of the `moov` children. For `udta`, the user-data items come first and
// its iTunes items after them; a `meta` is read only if it is the first `mdta` one.
std::vector<MetadataItem> readMetadata(const Movie& movie) {
    std::vector<MetadataItem> items;
    const Box* udta = movie.moov.child(FourCC("udta"));
    for (const auto& child : movie.moov.children) {
        if (&child == udta) {
            readUserData(movie, child, items);
            if (const Box* meta = metaWithHandler(movie, udta, FourCC("mdir"))) readITunesMetadata(movie, *meta, items);
        } else if (child.header.type == FourCC("meta") && &child == metaWithHandler(movie, &movie.moov, FourCC("mdta"))) {
            readQuickTimeMetadata(movie, child, items);
        }
    }
    return items;
}

MetadataBoxes buildMetadataBoxes(const Movie& movie, const std::vector<MetadataItem>& items) {
    MetadataBoxes boxes;
    std::vector<const MetadataItem*> itunes, mdta;
    for (const auto& item : items) {
        // User-data items whose key is not exactly four bytes are not written.
        if (item.format == MetadataFormatQuickTimeUserData && item.key.size() == 4)
            boxes.udtaChildren.push_back(OutBox::built(keyType(item.key), item.value));
        else if (item.format == MetadataFormatiTunesMetadata)
            itunes.push_back(&item);
        else if (item.format == MetadataFormatQuickTimeMetadata)
            mdta.push_back(&item);
    }

    if (!itunes.empty()) {
        std::vector<OutBox> children;
        // The source `hdlr` is copied byte for byte when present, keeping its handler,
        // manufacturer and name.
        const Box* source = metaWithHandler(movie, movie.moov.child(FourCC("udta")), FourCC("mdir"));
        const Box* hdlr = source ? source->child(FourCC("hdlr")) : nullptr;
        children.push_back(hdlr ? OutBox::raw(movie.bytesOf(*hdlr))
                                : OutBox::built(FourCC("hdlr"), handlerFields(FourCC("mdir"), FourCC("appl").value())));
        children.push_back(buildItemList(itunes, [](const MetadataItem& item) { return keyType(item.key); }));
        // The iTunes `meta` is a full box: version and flags come first.
        boxes.udtaChildren.push_back(OutBox::built(FourCC("meta"), {0, 0, 0, 0}, std::move(children)));
    }

    if (!mdta.empty()) {
        std::vector<std::string> keys;
        for (const auto* item : mdta) {
            // Keys are listed once each, in order of first appearance; the ilst entry types below
            // index this list.
            std::size_t k = 0;
            while (k < keys.size() && keys[k] != item->key) ++k;
            if (k == keys.size()) keys.push_back(item->key);
        }
        std::vector<std::uint8_t> keyFields;
        ByteWriter w(keyFields);
        w.u32(0);
        w.u32(std::uint32_t(keys.size()));
        for (const auto& key : keys) {
            // Each key entry is its size, the `mdta` namespace, then the key text with no
            // terminator.
            w.u32(std::uint32_t(8 + key.size()));
            w.fourcc(FourCC("mdta"));
            w.text(key);
        }
        std::vector<OutBox> children;
        const Box* source = metaWithHandler(movie, &movie.moov, FourCC("mdta"));
        const Box* hdlr = source ? source->child(FourCC("hdlr")) : nullptr;
        children.push_back(hdlr ? OutBox::raw(movie.bytesOf(*hdlr))
                                : OutBox::built(FourCC("hdlr"), handlerFields(FourCC("mdta"), 0)));
        children.push_back(OutBox::built(FourCC("keys"), std::move(keyFields)));
        children.push_back(buildItemList(mdta, [&](const MetadataItem& item) {
            std::size_t k = 0;
            while (keys[k] != item.key) ++k;
            return FourCC(std::uint32_t(k + 1));
        }));
        // QuickTime layout: no version/flags after the header. Made into a full
        // box, readers that expect QuickTime's layout lose every key.
        boxes.meta = OutBox::built(FourCC("meta"), {}, std::move(children));
        // boxes.meta holds a box only when this flag is set.
        boxes.hasMeta = true;
    }
    return boxes;
}

}  // namespace tavrelin::media
