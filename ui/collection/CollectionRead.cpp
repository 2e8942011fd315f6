// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/collection/CollectionRead.h"

#include "integrity/Check.h"
#include "realmedia/Error.h"
#include "report/FileList.h"
#include "ui/common/Records.h"

#include <memory>
#include <new>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ui {

CollectionRead::CollectionRead(std::string folder, int jobs)
    : m_folder(std::move(folder)), m_jobs(std::max(jobs, 1)) {
    m_thread = std::thread([this] { Run(); });
}

CollectionRead::~CollectionRead() {
    Stop();
    m_thread.join();
}

std::vector<CollectionRow> CollectionRead::Take() {
    std::lock_guard lock(m_mutex);
    return std::move(m_done);
}

void CollectionRead::Run() {
    std::vector<report::ListedFile> listed;
    try {
        listed = report::ListFiles({m_folder});
    } catch (const std::exception&) {
        // An unreadable folder lists nothing; what could not be read within it is in the list.
    }
    std::string prefix = m_folder;
    if (!prefix.empty() && prefix.back() != '/') {
        prefix += '/';
    }
    for (const report::ListedFile& file : listed) {
        const std::string below =
            file.path.rfind(prefix, 0) == 0 ? file.path.substr(prefix.size()) : file.path;
        m_files.emplace_back(file.path, DisplayName(below));
    }
    m_total.store(static_cast<long long>(m_files.size()));
    {
        std::vector<std::thread> workers;
        for (int k = 0; k < m_jobs; ++k) {
            workers.emplace_back([this] { Worker(); });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
    }
    m_finished.store(true);
}

void CollectionRead::Worker() {
#if defined(__linux__)
    // The readers yield to the windows: on a busy machine the windows' thread still gets its turn
    // at once. (A thread of its own has a niceness of its own on Linux.)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
#endif
    while (!Stopped()) {
        const std::size_t index = m_next.fetch_add(1);
        if (index >= m_files.size()) {
            return;
        }
        const auto& [path, name] = m_files[index];
        std::optional<integrity::CheckReport> check;
        std::string record;
        try {
            // The check and the record read one input.
            const auto input =
                std::make_shared<const realmedia::Input>(realmedia::Input::Open(path));
            check = integrity::CheckFile(*input, nullptr, &m_stop);
            record = JsonRecord(path, check, input);
        } catch (const realmedia::Error&) {
            if (Stopped()) {
                return;
            }
            record = JsonRecord(path, std::nullopt); // the record names the error
        } catch (const std::bad_alloc&) {
            record = JsonRecord(path, std::nullopt);
        }
        if (Stopped()) {
            return;
        }
        CollectionRow row = RowOfRecord(path, name, std::move(record));
        std::lock_guard lock(m_mutex);
        m_done.push_back(std::move(row));
    }
}

} // namespace ui
