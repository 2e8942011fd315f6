// SPDX-License-Identifier: GPL-3.0-or-later
// The check's search for the next sound packet head after a bad one, over two kinds of damage
// that make it walk a long way: bytes that look like a packet head at every third offset
// (00 00 0D repeated: version 0, length 3328, a declared stream), and a preallocated download
// that ends in zeros. Both against the check of the sound packets before them.
#include "integrity/Check.h"
#include "rmwriter/RmWriter.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

enum class Damage { None, LookAlikes, Zeros };

constexpr std::size_t kDamageBytes = 32u << 20;

std::filesystem::path DamagedFile(Damage damage) {
    const char* names[] = {"korvane-resync-none.rm", "korvane-resync-lookalikes.rm",
                           "korvane-resync-zeros.rm"};
    const auto path = std::filesystem::temp_directory_path() / names[static_cast<int>(damage)];
    rmwriter::RmBuilder b;
    rmwriter::MdprFields stream;
    stream.streamNumber = 13;
    stream.mimeType = "video/x-pn-realvideo";
    b.streams.push_back(stream);
    for (int i = 0; i < 100; ++i) {
        rmwriter::Packet p;
        p.stream = 13;
        p.timestamp = i * 40;
        p.payloadBytes = 500;
        b.packets.push_back(p);
    }
    b.prop.duration = 4000;
    if (damage != Damage::None) {
        // The DATA chunk announces more than it holds and reaches past the damage.
        b.data.numPackets = 1'000'000;
        b.data.size = 0x7FFF'FFFF;
        std::string bytes(kDamageBytes, '\0');
        if (damage == Damage::LookAlikes) {
            for (std::size_t i = 2; i < bytes.size(); i += 3) {
                bytes[i] = '\x0D';
            }
        }
        b.afterData = "\xFF" + bytes;
    }
    if (!std::filesystem::exists(path) || std::filesystem::file_size(path) != b.Build().size()) {
        b.WriteTo(path);
    }
    return path;
}

void BM_CheckResync(benchmark::State& state) {
    const auto damage = static_cast<Damage>(state.range(0));
    const std::string path = DamagedFile(damage).string();
    integrity::CheckReport report;
    for (auto _ : state) {
        report = integrity::CheckFile(realmedia::Input::Open(path));
        benchmark::DoNotOptimize(report.packetsFound);
    }
    if (report.packetsFound != 100) {
        state.SkipWithError("the packets before the damage were not all found");
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_CheckResync)
    ->ArgName("damage")
    ->Arg(static_cast<int>(Damage::None))
    ->Arg(static_cast<int>(Damage::LookAlikes))
    ->Arg(static_cast<int>(Damage::Zeros))
    ->Unit(benchmark::kMillisecond);

} // namespace
