#pragma once
// Bucket destinations for tests: a fixed signing clock, a secret the tests look for in every
// byte that leaves the destination, and a reader for whole files.
#include <memory>
#include <string>

#include "destinations/s3/S3FS.h"

namespace marlox::test {

inline constexpr char testSecret[] = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYSECRETKEY";
inline constexpr char testAccessKey[] = "AKIDEXAMPLETEST";

inline S3Config bucketConfig(std::string endpoint, std::string bucket = "footage", std::string prefix = "",
                             std::string region = "us-east-1") {
    return S3Config("id-1", "Test bucket", std::move(region), std::move(bucket), std::move(prefix), testAccessKey,
                    std::move(endpoint));
}

inline std::shared_ptr<S3FS> bucketAt(const std::string& endpoint, std::int64_t threshold = S3FS::standardMultipartThreshold,
                                      std::int64_t partSize = S3FS::standardPartSize, std::string bucket = "footage",
                                      std::string prefix = "") {
    return std::make_shared<S3FS>(bucketConfig(endpoint, std::move(bucket), std::move(prefix)), testSecret,
                                  S3Session::shared(), threshold, partSize,
                                  [] { return momentFromEpoch(1'700'000'000); });
}

}  // namespace marlox::test
