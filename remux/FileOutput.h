// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ebml/IOCallback.h>

#include <cstdint>
#include <string>
#include <vector>

namespace remux {

// The Matroska writer's output into an open file: written through a buffer with positioned
// writes, so that going back to a place already written (the seek head, the sizes) costs no
// seek of the descriptor; a large write (a cluster) goes out as it is, with the buffer. The
// disk is started on the file as it grows. Every failed or short write is the file error
// (realmedia::Error).
class FileOutput final : public libebml::IOCallback {
public:
    // name: the file's name, for the messages.
    FileOutput(int fd, std::string name);

    std::uint32_t read(void* buffer, size_t size) override;
    void setFilePointer(std::int64_t offset, libebml::seek_mode mode) override;
    size_t write(const void* buffer, size_t size) override;
    std::uint64_t getFilePointer() override { return m_position; }
    void close() override { Flush(); }

    // Writes what the buffer holds.
    void Flush();
    // The bytes of the file: how far it has been written.
    std::uint64_t Size() const { return m_size; }

private:
    // first, then second, at offset; either may be empty.
    void WriteAt(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second,
                 std::size_t secondSize, std::uint64_t offset);

    int m_fd;
    std::string m_name;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_bufferAt = 0; // the file offset of the buffer's first byte
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
    std::uint64_t m_writebackFrom = 0; // what the disk has not been started on yet
};

} // namespace remux
