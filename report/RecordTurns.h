// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace report {

// The records of --frames and --gops over several files, written in the order of the files while
// the files are worked on several threads. The file whose turn it is writes its records at once;
// a file further on holds its records until its turn comes: in memory up to a bound, beyond it
// in a temporary file of its own (removed when the program ends, however it ends). So what the
// run holds does not grow with its files, nor with their records.
class RecordTurns {
public:
    // write hands bytes to the output; false when that failed (the run then ends).
    explicit RecordTurns(std::function<bool(std::string_view)> write,
                         std::size_t heldInMemory = std::size_t{1} << 20);
    RecordTurns(const RecordTurns&) = delete;
    RecordTurns& operator=(const RecordTurns&) = delete;

    // Records of the file at place `order` of the run (from 0). False when the output failed.
    // Throws realmedia::Error when records that must wait cannot be held (no temporary file, or a
    // full disk); the bytes of this call are then held in memory, so that none is lost.
    bool Records(std::size_t order, std::string_view bytes);

    // The file at `order` has its turn: what it holds goes out, and from now on it writes at
    // once. Called by the thread that emits the files, in their order, before and after it
    // writes the rest of a file's output. False when the output failed, or the held records
    // could not be read back (then Error() says why).
    bool Turn(std::size_t order);
    // "cannot read back the records held: REASON", or "" when nothing failed here.
    std::string Error() const;

private:
    struct Held {
        Held() = default;
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held();
        std::mutex mutex;  // its worker's, and the emitting thread's when its turn comes
        std::string bytes; // the latest, not yet in the temporary file
        int spill = -1;    // the temporary file, else -1
        std::uint64_t spilled = 0;
    };
    bool Spill(Held& held);
    bool WriteOut(Held& held);

    std::function<bool(std::string_view)> m_write;
    std::size_t m_heldInMemory;
    mutable std::mutex m_mutex; // m_turn, m_held's entries, m_error; taken before a Held's
    std::size_t m_turn = 0;
    std::map<std::size_t, Held> m_held;
    std::string m_error;
};

} // namespace report
