// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "integrity/Check.h"

#include <QJsonObject>

namespace report {

// The "check" member of a file's JSON object: verdict, findings (code, severity, offset or null,
// message), packets_found, packets_declared, playable_ms, plays_to_end, gaps (from_ms, to_ms,
// offset), gap_count and gap_ms.
QJsonObject CheckJson(const integrity::CheckReport& report);

} // namespace report
