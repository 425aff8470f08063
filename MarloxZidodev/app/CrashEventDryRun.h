#pragma once
// `--crash-event [file] [account]`: shows, without sending anything, what the crash reporter
// would make of one crash report (a file, or the built-in sample): whether it is this
// application's, the ledger key, and the scrubbed message and stack that would be posted. Reads
// the one file; writes nothing, opens no connection.
#include <string>
#include <vector>

namespace marlox::zidodev {

// Answers the exit status: 0 after the result, 1 when the file cannot be read as UTF-8 text.
int runCrashEventDryRun(const std::vector<std::string>& arguments);

}  // namespace marlox::zidodev
