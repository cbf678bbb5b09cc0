// A library served from the snapshots its indexing site keeps: the newest
// in their folder, looked for every `interval` and served once it opens
// whole, while requests under way finish with the one before. The
// library's folder is never walked, watched or read: its files are only
// sent from it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "docsite/library/documents.h"
#include "docsite/library/library_index.h"
#include "docsite/library/snapshot_folder.h"
#include "docsite/store/library_store.h"

namespace osmerin::docsite {

struct ReplicaSettings {
    std::chrono::milliseconds interval = std::chrono::seconds(1);
    // Hears which snapshot is served, and which could not be, as a log would.
    std::function<void(const std::string&)> tell;
};

class Replica : public DocumentSource {
  public:
    Replica(std::filesystem::path snapshots, std::filesystem::path folder,
            ReplicaSettings settings = {});
    ~Replica() override;
    Replica(const Replica&) = delete;
    Replica& operator=(const Replica&) = delete;

    // The snapshot served now; none before a first one. Never waits: a
    // first snapshot may be long in coming.
    std::shared_ptr<const Documents> documents(std::chrono::milliseconds) const override;
    bool mayWait() const override { return true; }  // searches read the store
    std::string folderName() const override { return name_; }
    std::optional<ServedSnapshot> snapshot() const override;

    // How many times a snapshot was served or refused so far; and waiting
    // up to `patience` for that to happen after the `seen`th. What a test
    // waits on, not on time.
    std::uint64_t changes() const;
    std::uint64_t nextChange(std::uint64_t seen, std::chrono::milliseconds patience) const;
    void stop();

  private:
    void look();
    // Serves the newest snapshot that opens whole, where it is newer than
    // the one served.
    void takeNewest();
    void refuse(const std::string& name, FileIdentity file, const std::string& why);
    void serve(OpenSnapshot opened);

    const std::filesystem::path snapshots_;
    const std::filesystem::path folder_;
    const std::string name_;
    const ReplicaSettings settings_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::shared_ptr<const LibraryDocuments> served_;
    ServedSnapshot state_;
    // Each snapshot refused, as its file was then: the looker's alone.
    std::map<std::string, FileIdentity> refused_;
    bool folderLacking_ = false;  // the one served could not open the folder; the looker's
    std::uint64_t changes_ = 0;
    bool stop_ = false;
    std::thread looker_;
};

}  // namespace osmerin::docsite
