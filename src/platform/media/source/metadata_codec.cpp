#include "platform/media/source/metadata_codec.h"

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/media/boxes/box_list.h"
#include "platform/media/boxes/byte_cursor.h"
#include "platform/media/boxes/byte_writer.h"

namespace tavrelin::media {
namespace {

// Calls `visit(type, payload)` for each box of a list that must hold exactly
// its boxes, and fails with `clause` when one runs past the list. QuickTime
// may close a list with zero bytes (a 32-bit zero, an empty terminator):
// those end it, and the result is then true.
template <class Visit>
Result<bool> forEachListedBox(std::span<const std::uint8_t> list, const char* clause, Visit visit) {
    const BoxListEnd end =
        walkBoxList(list, [&](const ListedBox& box) { visit(box.type.value(), box.payload); });
    if (isDamaged(end)) return unreadable(clause);
    return end == BoxListEnd::Terminated;
}

// The key names of a `keys` box, in order (key number i + 1).
Result<std::vector<std::string>> readKeys(std::span<const std::uint8_t> payload) {
    ByteCursor k(payload);
    k.skip(4);  // version, flags
    const std::uint32_t count = k.u32();
    if (k.failed()) return unreadable("the 'keys' box is truncated");
    // Eight bytes at least per key (size, namespace): a count the box cannot
    // hold is refused before anything is read.
    if (std::uint64_t(count) * 8 > k.remaining()) return unreadable("the 'keys' box declares more keys than it holds");
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = k.u32();
        k.skip(4);  // namespace, 'mdta'
        if (k.failed() || size < 8 || size - 8 > k.remaining())
            return unreadable("a key of the 'keys' box runs past the box");
        const auto name = k.bytes(size - 8);
        keys.emplace_back(name.begin(), name.end());
    }
    return keys;
}

// Calls `visit(type, payload, closedByZeros)` for each item of an `ilst`,
// after checking that every item fits the list and every box its item.
template <class Visit>
Result<void> forEachItem(std::span<const std::uint8_t> ilstPayload, Visit visit) {
    Result<void> inner;
    auto listed = forEachListedBox(ilstPayload, "an item of the 'ilst' box runs past the box",
                                   [&](std::uint32_t type, std::span<const std::uint8_t> payload) {
                                       if (!inner) return;
                                       auto boxes = forEachListedBox(
                                           payload, "a box inside an 'ilst' item runs past the item",
                                           [](std::uint32_t, std::span<const std::uint8_t>) {});
                                       if (!boxes) inner = boxes.failure();
                                       else visit(type, payload, *boxes);
                                   });
    if (!listed) return listed.failure();
    return inner;
}

// The `data` boxes of one checked item, each a metadata item. False, adding
// nothing, when the item holds anything else: no boxes, another box, a
// `data` box too short for its type and locale, or closing zeros (which
// writing it back as items would drop).
bool readDataBoxes(std::span<const std::uint8_t> payload, bool closedByZeros, const std::string& format,
                   const std::string& key, std::vector<MetadataItem>& out) {
    bool onlyData = !payload.empty() && !closedByZeros;
    (void)forEachListedBox(payload, "", [&](std::uint32_t type, std::span<const std::uint8_t> box) {
        onlyData = onlyData && FourCC(type) == FourCC("data") && box.size() >= 8;
    });
    if (!onlyData) return false;
    (void)forEachListedBox(payload, "", [&](std::uint32_t, std::span<const std::uint8_t> box) {
        ByteCursor d(box);
        MetadataItem item;
        item.format = format;
        item.key = key;
        item.dataType = d.u32();
        item.locale = d.u32();
        const auto value = d.rest();
        item.value.assign(value.begin(), value.end());
        out.push_back(std::move(item));
    });
    return true;
}

// Every `keys` and `ilst` of every `meta` below `box`.
Result<void> checkMetadataBoxes(const Movie& movie, const Box& box) {
    for (const auto& child : box.children) {
        if (box.header.type == FourCC("meta")) {
            if (child.header.type == FourCC("keys")) {
                if (auto keys = readKeys(movie.payloadOf(child)); !keys) return keys.failure();
            } else if (child.header.type == FourCC("ilst")) {
                auto checked = forEachItem(movie.payloadOf(child), [](std::uint32_t, auto, bool) {});
                if (!checked) return checked;
            }
        }
        if (auto inner = checkMetadataBoxes(movie, child); !inner) return inner;
    }
    return {};
}

void readUserData(const Movie& movie, const Box& udta, std::vector<MetadataItem>& out) {
    const Box* itunes = metaWithHandler(movie, &udta, FourCC("mdir"));
    for (const auto& child : udta.children) {
        if (&child == itunes) continue;
        MetadataItem item;
        item.format = MetadataFormatQuickTimeUserData;
        item.key = child.header.type.bytes();
        // A `uuid` box is told apart by the extended type in its header; it
        // goes with the value so that the box is written back whole.
        const std::uint32_t extendedType = child.header.type == FourCC("uuid") ? 16 : 0;
        const auto payload = movie.bytesOf(child).subspan(child.header.headerSize - extendedType);
        item.value.assign(payload.begin(), payload.end());
        // A '©' text item: 16-bit length, 16-bit language, then the text.
        if ((child.header.type.value() >> 24) == 0xA9 && payload.size() >= 4) {
            const std::size_t length = std::size_t(payload[0]) << 8 | payload[1];
            if (length + 4 <= payload.size()) item.locale = std::uint32_t(payload[2]) << 8 | payload[3];
        }
        out.push_back(std::move(item));
    }
}

Result<void> readQuickTimeMetadata(const Movie& movie, const Box& meta, std::vector<MetadataItem>& out) {
    const Box* keysBox = meta.child(FourCC("keys"));
    const Box* ilst = meta.child(FourCC("ilst"));
    if (!keysBox || !ilst) return {};
    auto keys = readKeys(movie.payloadOf(*keysBox));
    if (!keys) return keys.failure();
    // An item naming a key the box does not have is skipped, as other readers do.
    return forEachItem(movie.payloadOf(*ilst), [&](std::uint32_t index, auto payload, bool closedByZeros) {
        if (index >= 1 && index <= keys->size())
            readDataBoxes(payload, closedByZeros, MetadataFormatQuickTimeMetadata, (*keys)[index - 1], out);
    });
}

Result<void> readITunesMetadata(const Movie& movie, const Box& meta, std::vector<MetadataItem>& out) {
    const Box* ilst = meta.child(FourCC("ilst"));
    if (!ilst) return {};
    return forEachItem(movie.payloadOf(*ilst), [&](std::uint32_t type, auto payload, bool closedByZeros) {
        const std::string key = FourCC(type).bytes();
        if (readDataBoxes(payload, closedByZeros, MetadataFormatiTunesMetadata, key, out)) return;
        out.push_back({MetadataFormatiTunesMetadata, key, RawItemPayload, 0, {payload.begin(), payload.end()}});
    });
}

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
Result<OutBox> buildItemList(const std::vector<const MetadataItem*>& items, EntryType entryType,
                             const std::atomic<bool>* cancelFlag) {
    CancelCheck cancel(cancelFlag);
    std::vector<OutBox> entries;
    for (std::size_t i = 0; i < items.size();) {
        if (cancel.requested()) return cancelled();
        std::vector<std::uint8_t> payload;
        std::size_t j = i;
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

FourCC keyType(const std::string& key) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | (i < key.size() ? std::uint8_t(key[i]) : 0x20);
    return FourCC(v);
}

}  // namespace

const Box* metaWithHandler(const Movie& movie, const Box* parent, FourCC handler) {
    if (!parent) return nullptr;
    for (const auto& child : parent->children) {
        if (child.header.type != FourCC("meta")) continue;
        const Box* hdlr = child.child(FourCC("hdlr"));
        if (!hdlr) continue;
        ByteCursor c(movie.payloadOf(*hdlr));
        c.skip(8);
        if (FourCC(c.u32()) == handler && !c.failed()) return &child;
    }
    return nullptr;
}

Result<std::vector<MetadataItem>> readMetadata(const Movie& movie) {
    if (auto checked = checkMetadataBoxes(movie, movie.moov); !checked) return checked.failure();
    std::vector<MetadataItem> items;
    const Box* udta = movie.moov.child(FourCC("udta"));
    for (const auto& child : movie.moov.children) {
        if (&child == udta) {
            readUserData(movie, child, items);
            if (const Box* meta = metaWithHandler(movie, udta, FourCC("mdir")))
                if (auto read = readITunesMetadata(movie, *meta, items); !read) return read.failure();
        } else if (child.header.type == FourCC("meta") && &child == metaWithHandler(movie, &movie.moov, FourCC("mdta"))) {
            if (auto read = readQuickTimeMetadata(movie, child, items); !read) return read.failure();
        }
    }
    return items;
}

bool writtenBack(const MetadataItem& item) {
    if (item.format == MetadataFormatQuickTimeUserData) return item.key.size() == 4;
    return item.format == MetadataFormatiTunesMetadata || item.format == MetadataFormatQuickTimeMetadata;
}

Result<MetadataBoxes> buildMetadataBoxes(const Movie& movie, const std::vector<MetadataItem>& items,
                                         const std::atomic<bool>* cancelFlag) {
    CancelCheck cancel(cancelFlag);
    MetadataBoxes boxes;
    std::vector<const MetadataItem*> itunes, mdta;
    for (const auto& item : items) {
        if (cancel.requested()) return cancelled();
        if (!writtenBack(item)) continue;
        if (item.format == MetadataFormatQuickTimeUserData)
            boxes.udtaChildren.push_back(OutBox::built(keyType(item.key), item.value));
        else if (item.format == MetadataFormatiTunesMetadata)
            itunes.push_back(&item);
        else
            mdta.push_back(&item);
    }

    if (!itunes.empty()) {
        std::vector<OutBox> children;
        const Box* source = metaWithHandler(movie, movie.moov.child(FourCC("udta")), FourCC("mdir"));
        const Box* hdlr = source ? source->child(FourCC("hdlr")) : nullptr;
        children.push_back(hdlr ? OutBox::raw(movie.bytesOf(*hdlr))
                                : OutBox::built(FourCC("hdlr"), handlerFields(FourCC("mdir"), FourCC("appl").value())));
        auto list = buildItemList(itunes, [](const MetadataItem& item) { return keyType(item.key); }, cancelFlag);
        if (!list) return list.failure();
        children.push_back(std::move(*list));
        // The iTunes `meta` is a full box: version and flags come first.
        boxes.udtaChildren.push_back(OutBox::built(FourCC("meta"), {0, 0, 0, 0}, std::move(children)));
    }

    if (!mdta.empty()) {
        // Key numbers in order of first use; the items outlive the map.
        std::unordered_map<std::string_view, std::uint32_t> keyNumbers;
        std::vector<const std::string*> keys;
        for (const auto* item : mdta) {
            if (cancel.requested()) return cancelled();
            if (keyNumbers.try_emplace(item->key, std::uint32_t(keys.size() + 1)).second) keys.push_back(&item->key);
        }
        std::vector<std::uint8_t> keyFields;
        ByteWriter w(keyFields);
        w.u32(0);
        w.u32(std::uint32_t(keys.size()));
        for (const auto* key : keys) {
            w.u32(std::uint32_t(8 + key->size()));
            w.fourcc(FourCC("mdta"));
            w.text(*key);
        }
        std::vector<OutBox> children;
        const Box* source = metaWithHandler(movie, &movie.moov, FourCC("mdta"));
        const Box* hdlr = source ? source->child(FourCC("hdlr")) : nullptr;
        children.push_back(hdlr ? OutBox::raw(movie.bytesOf(*hdlr))
                                : OutBox::built(FourCC("hdlr"), handlerFields(FourCC("mdta"), 0)));
        children.push_back(OutBox::built(FourCC("keys"), std::move(keyFields)));
        auto list = buildItemList(
            mdta, [&](const MetadataItem& item) { return FourCC(keyNumbers.find(item.key)->second); }, cancelFlag);
        if (!list) return list.failure();
        children.push_back(std::move(*list));
        // QuickTime layout: no version/flags after the header. Made into a full
        // box, readers that expect QuickTime's layout lose every key.
        boxes.meta = OutBox::built(FourCC("meta"), {}, std::move(children));
        boxes.hasMeta = true;
    }
    return boxes;
}

}  // namespace tavrelin::media
