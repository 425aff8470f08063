#include "hashing/CryptoThreadState.h"

#include <openssl/crypto.h>

namespace marlox {

void releaseThreadCryptoState() { OPENSSL_thread_stop(); }

}  // namespace marlox
