#include "support/manifest.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace salvage::test {

const ManifestEntry* ManifestVolume::find(const std::string& path) const {
    for (const auto& e : entries)
        if (e.path == path) return &e;
    return nullptr;
}

nlohmann::json manifestJson(const std::string& name) {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + name + ".manifest.json");
    if (!in) throw std::runtime_error("no manifest " + name);
    return nlohmann::json::parse(in);
}

Manifest loadManifest(const std::string& name) {
    const auto j = manifestJson(name);
    Manifest m;
    m.sizeBytes = j.value("sizeBytes", 0ull);
    for (const auto& v : j.at("volumes")) {
        ManifestVolume vol;
        vol.startSector = v.value("startSector", 0ull);
        vol.sectorCount = v.value("sectorCount", 0ull);
        vol.fileSystem = v.value("fileSystem", "");
        if (v.contains("entries")) {
            for (const auto& e : v.at("entries")) {
                ManifestEntry me;
                me.folder = e.value("type", "") != "file";
                me.path = e.value("path", "");
                me.size = e.value("size", 0ull);
                me.sha256 = e.value("sha256", "");
                me.deleted = e.value("deleted", false);
                me.overwritten = e.value("overwritten", false);
                me.hasLongName = e.value("hasLongName", true);
                me.self = e.contains("firstCluster") ? e.value("firstCluster", 0ull) : e.value("mftRecord", 0ull);
                for (const auto& run : e.value("clusterRuns", nlohmann::json::array()))
                    me.clusterRuns.emplace_back(run.at(0).get<std::uint64_t>(), run.at(1).get<std::uint64_t>());
                me.modified = e.value("modified", "");
                me.utcOffsetMinutes = e.value("utcOffsetMinutes", 0);
                vol.entries.push_back(std::move(me));
            }
        }
        m.volumes.push_back(std::move(vol));
    }
    return m;
}

}  // namespace salvage::test
