// libpq, opened the first time the cloud's clients use it
// (platform/core/shared_library.h): a launch never loads it, nor the
// Kerberos, LDAP and TLS libraries it brings. The clients call its functions
// through the table, by their own names.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace platform {

#define VXM_LIBPQ_FUNCTIONS(X)                                                                          \
  X(PQclear) X(PQconnectdbParams) X(PQconsumeInput) X(PQerrorMessage) X(PQescapeIdentifier)           \
  X(PQexecParams) X(PQfinish) X(PQfreemem) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQnotifies) \
  X(PQntuples) X(PQresultErrorField) X(PQresultErrorMessage) X(PQresultStatus) X(PQsocket)           \
  X(PQstatus) X(PQunescapeBytea) X(PQsendQueryParams) X(PQsetnonblocking) X(PQflush) X(PQisBusy)     \
  X(PQgetResult)

struct LibpqFunctions {
#define VXM_LIBPQ_MEMBER(name) decltype(::name)* name = nullptr;
  VXM_LIBPQ_FUNCTIONS(VXM_LIBPQ_MEMBER)
#undef VXM_LIBPQ_MEMBER
};

// The library's functions, opened on the first call (any thread); throws
// std::runtime_error with the loader's message when it cannot be opened or
// lacks one of them (every later call throws the same).
const LibpqFunctions& libpq();
// Whether the library opened (opening it on the first call); when not, the
// loader's message in *error. Connections ask this first, so that a machine
// without the library meets an error of that connection.
bool libpq_opened(std::string* error);

}  // namespace platform
