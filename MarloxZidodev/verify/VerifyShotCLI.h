#pragma once
// `--verify-shot <out.png> [width] [height] [state]`: renders the Verify · Seal · Compare sheet
// offscreen in one of its prepared states and writes it as PNG, or writes the verification record
// of a prepared result as text, JSON or PDF. Every value is a fixture: nothing is read from a
// disk and nothing real is verified. Main thread, on the offscreen GUI application.
#include <optional>
#include <string>
#include <vector>

#include "kit/ShotWindow.h"
#include "text/Clock.h"
#include "verify/FingerprintCheck.h"
#include "verify/VerifyResults.h"

namespace marlox::zidodev::VerifyShotCLI {

// The line after "verify-shot: usage: ".
inline constexpr std::string_view usage =
    "--verify-shot <out.png> [width] [height] "
    "[picker|fingerprints|pass|mismatch|thin|nomanifest|record-pass|record-fail|record-saved|drop]";

using Request = kit::ShotWindow::Request;
// The shot's request with this mode's default state and sizes.
std::optional<Request> parse(const std::vector<std::string>& arguments);
// What the picture of a state shows, for the result line.
std::string description(const std::string& state);
// record-text, record-json and every word beginning with record-pdf write a record, no picture.
bool isRecordOutput(const std::string& state);

// The record date of every prepared result: 2026-09-30 16:12:04 in the current time zone.
Moment referenceDate();
// A camera folder verified against its ASC MHL chain: 1,204 clips all matched, or two changed and
// one missing.
VerifyFolder::Result manifestVerification(bool passing);
// A stored-fingerprint check of the demo folder with `verified`, `mismatched` and `unmarked` files.
VerifyFolder::FingerprintResult sampleFingerprints(int verified, int mismatched, int unmarked);

// Runs the mode; answers the exit status (0 written, 1 failed, 2 usage).
int run(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev::VerifyShotCLI
