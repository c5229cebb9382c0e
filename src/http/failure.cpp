/*
 * Sorts a failed libcurl transfer into a time-out, a connection failure or anything else. The
 * result code is mapped first. The proxy's tunnel status and whether the service was reached can
 * then turn the answer into a connection failure.
 */
#include "http/failure.h"

#include <curl/curl.h>

namespace memoquill::http {

FailureKind classify_curl_code(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_PROXY:
      return FailureKind::connect;
    default:
      return FailureKind::other;
  }
}

FailureKind classify_failure(int code, long tunnel_status, bool reached_service) {
  // A status of 0 means no proxy answered a tunnel request. Any other status outside 200 to 299,
  // such as 407 or 502, is a refusal.
  bool tunnel_refused = tunnel_status != 0 && (tunnel_status < 200 || tunnel_status > 299);
  if (tunnel_refused) return FailureKind::connect;
  FailureKind kind = classify_curl_code(code);
  // Only an unclassified code is moved to connect, so a time-out stays a time-out even when the
  // service was never reached.
  return kind == FailureKind::other && !reached_service ? FailureKind::connect : kind;
}

}  // namespace memoquill::http
