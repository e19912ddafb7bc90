#include "platform/media/movie_asset.h"

#include <algorithm>

#include "platform/media/codecs/codec_policy.h"
#include "platform/media/export_session.h"
#include "platform/media/source/metadata_codec.h"
#include "platform/media/io/source_file.h"

namespace tavrelin::media {

MovieAsset::MovieAsset(std::string path) : path_(std::move(path)) {
    auto file = SourceFile::open(path_);
    if (!file) {
        failure_ = file.failure();
        return;
    }
    FileByteSource source(file->fd());
    // Opening happens on the caller's thread; the chunk tables are built by
    // the export, on its own.
    auto movie = readMovie(source, ReadScope::Descriptions);
    if (!movie) {
        failure_ = movie.failure();
        return;
    }
    incompatibility_ = incompatibilityOf(**movie);
    flacIncompatibility_ = incompatibilityOf(**movie, PcmHandling::StoreAsFlac);
    // Damaged metadata makes the movie unreadable as a whole: it offers no
    // items, and its export fails with the reason.
    auto items = readMetadata(**movie);
    if (!items) {
        failure_ = items.failure();
        return;
    }
    items_ = std::move(*items);
}

std::vector<std::string> MovieAsset::availableMetadataFormats() const {
    std::vector<std::string> formats;
    for (const auto& item : items_)
        if (std::find(formats.begin(), formats.end(), item.format) == formats.end()) formats.push_back(item.format);
    return formats;
}

std::vector<MetadataItem> MovieAsset::metadataForFormat(const std::string& format) const {
    std::vector<MetadataItem> items;
    for (const auto& item : items_)
        if (item.format == format) items.push_back(item);
    return items;
}

}  // namespace tavrelin::media
