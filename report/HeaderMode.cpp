// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/Modes.h"

#include "realmedia/ChunkReaders.h"
#include "realmedia/FileReader.h"
#include "realmedia/HeaderReport.h"
#include "realmedia/Metadata.h"
#include "realmedia/NameText.h"
#include "realmedia/ReadHeader.h"
#include "realmedia/StreamLayouts.h"

namespace report {

// Reads the header chunks of one file, derives the scan parameters from them, builds the header
// report and moves the chunks into the result. For JSON it also reads the MDPR chunks and the
// trailer, which the JSON record lists. The scan parameters go back to the caller.
realmedia::ScanParams ReadHeaderPart(const ListedFile& file, const realmedia::Input& input,
                                     const Options& options, FileResult& result) {
    realmedia::HeaderChunks chunks = realmedia::ReadHeaderChunksOfFile(input);
    realmedia::ScanParams params;
    realmedia::FillScanParams(chunks, params);
    realmedia::ReportSettings settings;
    settings.decimalSeparator = options.decimalSeparator;
    // The saved analysis file holds the name as it is; the text written out shows it safely.
    result.headerReport = realmedia::BuildHeaderReport(
        chunks, options.mode == Mode::Save ? file.path : realmedia::ShownName(file.path), settings);
    // Both FillScanParams and BuildHeaderReport read chunks, so the move has to stay after them.
    result.header = std::move(chunks);
    if (options.format == Format::Json) {
        realmedia::FileReader reader(input, 1 << 16);
        result.streams = realmedia::ReadEveryMdpr(reader);
        result.trailer = realmedia::ReadTrailer(reader);
    }
    return params;
}

} // namespace report
