#include "foundation/ULogAppender.h"

#include "foundation/ULog.h"

TLogAppender::~TLogAppender() { TLog::DetachAppender(this); }
