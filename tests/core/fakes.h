#pragma once
// Stand-ins for the platform, for testing the controller's control flow.

#include <algorithm>
#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/app_delegate.h"
#include "core/texts.h"
#include "core/video_job.h"
#include "support/job_state_print.h"

namespace tavrelin::test {

// Records every view effect as one line, in order.
class RecordingView final : public ViewEffects {
public:
    void setSummaryText(const std::string& text) override {
        summary = text;
        log.push_back("summary:" + text);
    }
    void setConvertAllEnabled(bool enabled) override {
        convertAllEnabled = enabled;
        log.push_back(enabled ? "convert:on" : "convert:off");
    }
    void setOpenOutputEnabled(bool enabled) override {
        openOutputEnabled = enabled;
        log.push_back(enabled ? "open:on" : "open:off");
    }
    void reloadTable() override {
        ++reloads;
        log.push_back("reload");
    }

    std::string summary;
    bool convertAllEnabled = false;
    bool openOutputEnabled = false;
    int reloads = 0;
    std::vector<std::string> log;
};

class ManualQueue final : public MainQueue {
public:
    void post(std::function<void()> work) override { work_.push_back(std::move(work)); }
    void drain() {
        while (!work_.empty()) {
            auto next = std::move(work_.front());
            work_.pop_front();
            next();
        }
    }
    std::size_t pending() const { return work_.size(); }

private:
    std::deque<std::function<void()>> work_;
};

// Files and folders as a set of paths.
class FakeFiles final : public FileServices {
public:
    // A folder in `folders` lists the files, folders and links just inside
    // it, hidden ones left out, in reverse name order (a listing promises no
    // order); any other location cannot be listed.
    std::optional<std::vector<FileURL>> contentsOfDirectory(const FileURL& folder) override {
        ++listCalls;
        if (!folders.contains(folder.path())) return std::nullopt;
        std::set<std::string> names;
        for (const auto* paths : {&files, &folders})
            for (const auto& path : *paths)
                if (isEntryOf(path, folder.path())) names.insert(FileURL(path).lastPathComponent());
        for (const auto& [path, target] : links)
            if (isEntryOf(path, folder.path())) names.insert(FileURL(path).lastPathComponent());
        std::vector<FileURL> entries;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            if (!name->starts_with(".")) entries.push_back(folder.URLByAppendingPathComponent(*name));
        return entries;
    }
    std::optional<Error> createDirectory(const FileURL& folder) override {
        ++createCalls;
        if (auto error = folderProblem(folder)) return error;
        folders.insert(folder.path());
        return std::nullopt;
    }
    std::optional<Error> checkDirectoryCreatable(const FileURL& folder) override {
        ++checkCalls;
        return folderProblem(folder);
    }
    bool fileExistsAtPath(const std::string& path) override { return files.contains(path) || folders.contains(path); }
    std::vector<std::optional<FileIdentity>> identitiesOfItems(const std::vector<const FileURL*>& items) override {
        std::vector<std::optional<FileIdentity>> out;
        for (const FileURL* item : items) {
            ++identityCalls;
            auto found = identities.find(item->path());
            out.push_back(found == identities.end() ? std::nullopt : std::optional<FileIdentity>(found->second));
        }
        return out;
    }
    std::optional<ItemKind> kindOfItem(const FileURL& item, bool followLinks) override {
        std::string path = item.path();
        if (const auto link = links.find(path); link != links.end()) {
            if (!followLinks) return ItemKind::Link;
            path = link->second;
        }
        if (folders.contains(path)) return ItemKind::Folder;
        if (files.contains(path)) return ItemKind::Other;
        return std::nullopt;
    }
    std::optional<Error> accessErrorOfItem(const FileURL& item) override {
        if (kindOfItem(item, true)) return std::nullopt;
        return Error{POSIXErrorDomain, ENOENT, "No such file or directory"};
    }
    std::optional<std::uint64_t> sizeOfItem(const FileURL& item) override {
        if (!files.contains(item.path())) return std::nullopt;
        const auto found = sizes.find(item.path());
        return found == sizes.end() ? 0 : found->second;
    }
    bool removeItem(const FileURL& item) override {
        removed.push_back(item.path());
        return files.erase(item.path()) > 0;
    }
    bool removeEmptyDirectory(const FileURL& folder) override {
        const std::string path = folder.path();
        const auto inside = [&path](const std::string& other) { return other.rfind(path + "/", 0) == 0; };
        if (!folders.contains(path) || std::ranges::any_of(files, inside) || std::ranges::any_of(folders, inside))
            return false;
        folders.erase(path);
        removedFolders.push_back(path);
        return true;
    }
    std::optional<FileDates> attributesOfItemAtPath(const std::string& path) override {
        auto found = dates.find(path);
        if (found == dates.end()) return std::nullopt;
        return found->second;
    }
    std::uint64_t prefetch(const FileURL& item, std::uint64_t) override {
        prefetched.push_back(item.path());
        const auto found = sizes.find(item.path());
        return found == sizes.end() ? 0 : found->second;
    }
    bool setAttributes(const FileDates& d, const std::string& path) override {
        dateSets.push_back(path);
        dates[path] = d;
        return true;
    }

    // A file in the folder's place blocks it; so does a parent listed as gone.
    std::optional<Error> folderProblem(const FileURL& folder) const {
        if (files.contains(folder.path())) return Error{"FakeDomain", 17, "folder blocked: " + folder.path()};
        const std::string parent = folder.URLByDeletingLastPathComponent().path();
        if (goneFolders.contains(parent)) return Error{"FakeDomain", 2, "folder gone: " + parent};
        return std::nullopt;
    }

    static bool isEntryOf(const std::string& path, const std::string& folder) {
        return path.size() > folder.size() && FileURL(path).URLByDeletingLastPathComponent().path() == folder;
    }

    std::set<std::string> files;
    std::set<std::string> folders;
    std::map<std::string, std::string> links;  // link -> its target
    std::map<std::string, std::uint64_t> sizes;  // of files; 0 when not given
    std::set<std::string> goneFolders;
    std::map<std::string, FileDates> dates;
    std::map<std::string, FileIdentity> identities;  // what exists as far as identity goes
    int identityCalls = 0;  // items asked about
    int listCalls = 0;      // folders listed
    std::vector<std::string> removed;
    std::vector<std::string> removedFolders;
    std::vector<std::string> prefetched;
    std::vector<std::string> dateSets;
    int createCalls = 0;
    int checkCalls = 0;
};

class FakeAsset final : public MediaAsset {
public:
    std::vector<MetadataItem> metadata() const override { return all; }
    std::vector<std::string> availableMetadataFormats() const override { return formats; }
    std::vector<MetadataItem> metadataForFormat(const std::string& format) const override {
        auto found = byFormat.find(format);
        return found == byFormat.end() ? std::vector<MetadataItem>{} : found->second;
    }
    std::vector<MetadataItem> all;
    std::vector<std::string> formats;
    std::map<std::string, std::vector<MetadataItem>> byFormat;
};

// An export whose end the test decides: `finish` runs the completion as the
// export thread would.
class FakeSession final : public ExportSession {
public:
    // A session for a movie whose integer PCM audio alone keeps it out of
    // MP4 offers MP4 only with the option on, and then stores that audio as FLAC.
    std::vector<std::string> supportedFileTypes() const override {
        ++typesAsked;
        return pcmOnly && !pcmAsFlac ? std::vector<std::string>{} : types;
    }
    void setPcmAsFlac(bool on) override {
        optionSetBeforeTypes = typesAsked == 0;
        pcmAsFlac = on;
    }
    bool needsPcmAsFlac() const override { return pcmOnly && !pcmAsFlac; }
    ExportOutcome outcome() const override {
        ExportOutcome done;
        done.pcmStoredAsFlac = pcmOnly && pcmAsFlac;
        done.hasVideo = !audioOnly;
        if (recovered) {
            done.recoveredFromInterruption = true;
            done.lostSeconds = lostSeconds;
        }
        if (rebuiltWith) {
            done.rebuilt = true;
            done.reference = *rebuiltWith;
            done.rebuiltSeconds = 12;
            done.rebuiltSound = true;
            done.lostSeconds = lostSeconds;
        }
        return done;
    }
    void setOutputURL(const FileURL& url) override { outputURL = url; }
    void setOutputFileType(const std::string& type) override { fileType = type; }
    void setShouldOptimizeForNetworkUse(bool optimize) override { network = optimize; }
    void setMetadata(std::vector<MetadataItem> items) override { metadataGiven = std::move(items); }
    // Says what the export would end with: `dryRunError`, or the outcome.
    ExportForecast dryRun() const override {
        ++dryRunCalls;
        if (dryRunError) return {dryRunError, {}};
        return {std::nullopt, outcome()};
    }
    void exportAsynchronously(std::function<void()> done) override {
        ++exportCalls;
        completion = std::move(done);
    }
    ExportStatus status() const override { return currentStatus; }
    std::optional<Error> error() const override { return currentError; }
    double progress() const override { return 0; }
    void cancel() override { cancelled = true; }
    void waitUntilFinished() override {}
    void setWrittenHandler(std::function<void()> handler) override { writtenHandler = std::move(handler); }
    void hurry() override { ++hurried; }

    // The output is written and waits to be named, as the export thread says.
    void written() { writtenHandler(); }

    void finish(ExportStatus status, std::optional<Error> error = std::nullopt) {
        currentStatus = status;
        currentError = std::move(error);
        auto done = std::move(completion);
        completion = nullptr;
        done();
    }

    std::vector<std::string> types{FileTypeMPEG4};
    bool pcmOnly = false;
    bool audioOnly = false;  // a movie of sound only
    bool recovered = false;  // an interrupted recording whose cut last fragment is left out
    std::optional<double> lostSeconds;
    std::optional<std::string> rebuiltWith;  // a recording without an index, rebuilt with this reference
    bool pcmAsFlac = false;
    bool optionSetBeforeTypes = false;
    mutable int typesAsked = 0;
    FileURL outputURL;
    std::string fileType;
    bool network = false;
    std::vector<MetadataItem> metadataGiven;
    std::function<void()> completion;
    std::function<void()> writtenHandler;
    int hurried = 0;
    int exportCalls = 0;
    mutable int dryRunCalls = 0;
    bool cancelled = false;
    std::optional<Error> dryRunError;
    ExportStatus currentStatus = ExportStatus::Unknown;
    std::optional<Error> currentError;
};

// Hands out one FakeSession per asset; sources listed in `refused` get none,
// those in `unreadable` one whose dry run finds the movie unreadable.
class FakeMedia final : public MediaServices {
public:
    std::shared_ptr<MediaAsset> URLAssetWithURL(const FileURL& url) override {
        opened.push_back(url.path());
        return asset;
    }
    std::shared_ptr<ExportSession> makeExportSession(const std::shared_ptr<MediaAsset>&, const std::string& preset) override {
        presets.push_back(preset);
        if (refused.contains(opened.back())) return nullptr;
        auto session = std::make_shared<FakeSession>();
        if (noMP4.contains(opened.back())) session->types = {"com.apple.quicktime-movie"};
        session->pcmOnly = pcmOnly.contains(opened.back());
        session->audioOnly = audioOnly.contains(opened.back());
        if (const auto found = unreadable.find(opened.back()); found != unreadable.end())
            session->dryRunError = Error{MediaErrorDomain, long(Refusal::Damaged), found->second};
        if (const auto found = noIndex.find(opened.back()); found != noIndex.end())
            session->dryRunError = Error{MediaErrorDomain, long(Refusal::NoIndex), found->second};
        sessions.push_back(session);
        return session;
    }
    std::shared_ptr<FakeAsset> asset = std::make_shared<FakeAsset>();
    std::set<std::string> refused;
    std::set<std::string> noMP4;
    std::set<std::string> pcmOnly;  // refused only for integer PCM audio (see FakeSession)
    std::set<std::string> audioOnly;  // movies without a video track
    std::map<std::string, std::string> unreadable;  // source -> the sentence its dry run ends with
    std::map<std::string, std::string> noIndex;     // the same, refused as having no index
    std::vector<std::string> opened;
    std::vector<std::string> presets;
    std::vector<std::shared_ptr<FakeSession>> sessions;
};

struct Harness {
    FakeFiles files;
    FakeMedia media;
    ManualQueue queue;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
    std::shared_ptr<AppDelegate> delegate;

    Harness() {
        delegate = AppDelegate::make({files, media, queue});
        delegate->setJobs(std::make_shared<JobList>());
        delegate->setView(view);
    }
    // An export that a test left unfinished still holds its completion, which
    // holds the session: a cycle a real engine breaks when the export ends.
    ~Harness() {
        for (auto& session : media.sessions) session->completion = nullptr;
    }
    void add(const std::vector<std::string>& paths) {
        std::vector<FileURL> urls;
        for (const auto& p : paths) urls.emplace_back(p);
        delegate->addURLs(urls);
    }
    std::vector<std::string> sources() const {
        std::vector<std::string> out;
        for (const auto& job : *delegate->jobs()) out.push_back(job->source()->absoluteString());
        return out;
    }
    std::vector<JobState> states() const {
        std::vector<JobState> out;
        for (const auto& job : *delegate->jobs()) out.push_back(job->state());
        return out;
    }
    std::string detail(std::size_t i) const {
        auto d = delegate->jobs()->at(i)->detail();
        return d ? *d : std::string("<none>");
    }
};

}  // namespace tavrelin::test
