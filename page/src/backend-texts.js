// Fragments of the back end's error texts that decide what the page does after a failed sync. The
// back end names the texts they come from in src/notes/service/page_texts.h, and a test there
// (tests/notes/service/page_texts_test.cpp) reads this file, so that neither side changes alone.

// A sync without a notes folder: warn and go on polling.
export const NO_FOLDER_FRAGMENT = '请先设置笔记保存目录';

// A time-out or a failure to connect: stop polling.
export const STOP_POLLING_FRAGMENTS = ['超时', '连接'];
