#pragma once
// How a transfer failed, told apart the way the commands need: a time-out, a connection that could
// not be established, or anything else.

#include <string>

namespace memoquill::http {

enum class FailureKind {
  timeout,  // the total time-out, or a time-out of any layer beneath it
  connect,  // resolving the host or proxy, opening the connection, the TLS handshake, a proxy tunnel
  other,    // too many redirects, a refused redirect, a connection lost, a bad URL, ...
};

struct Failure {
  FailureKind kind;
  std::string text;  // libcurl's description
};

// The kind of a libcurl result code (CURLcode) other than CURLE_OK.
FailureKind classify_curl_code(int code);

// The kind of a failed transfer: its CURLcode; the status with which an HTTP proxy answered the
// tunnel request (CURLINFO_HTTP_CONNECTCODE; 0 when no proxy answered one); and whether the transfer
// reached the service over TLS (a handshake completed, or a pooled connection was reused). A tunnel
// that the proxy refused or dropped never reached the service, whatever code libcurl gives for it.
FailureKind classify_failure(int code, long tunnel_status, bool reached_service);

}  // namespace memoquill::http
