#pragma once
// The error texts of a sync that the page tells apart by a fragment (page/src/backend-texts.js): one
// without a notes folder goes on polling; a time-out or a failure to connect stops the polling.
// tests/notes/service/page_texts_test.cpp holds both sides together.

#include <string>
#include <string_view>

#include "http/http_client.h"

namespace memoquill {

inline constexpr std::string_view kNoNotesFolderText = "请先设置笔记保存目录";
inline constexpr std::string_view kCannotConnectText = "无法连接到服务器";

// "网络请求超时(30秒)", with the client's time limit.
inline std::string request_timeout_text() {
  return "网络请求超时(" + std::to_string(http::kRequestTimeout.count()) + "秒)";
}

}  // namespace memoquill
