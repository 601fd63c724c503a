#pragma once
// Self-signed digital IDs: an RSA 2048 key and an X.509 v3 certificate built
// here byte by byte, stored as one item once the certificate is built and
// checked; a failure stores nothing.

#include <cstdint>
#include <string>

#include "pdf/sign/identity.h"

namespace pdfsig {

struct SelfSignedRequest {
    std::string name;          // the certificate's common name; required
    std::string email;         // optional emailAddress of the subject
    std::string organization;  // optional organizationName
    int32_t daysValid = 1825;  // 1..10950
};

// The label of an ID's store item.
std::string id_label(const std::string& name);

bool create_self_signed(const SelfSignedRequest& request, IdentityInfo* info, std::string* error, IdStore& store);

// The pieces of the certificate, exposed for its tests.
std::string certificate_name(const SelfSignedRequest& request);
std::string certificate_extensions();

}  // namespace pdfsig
