#pragma once
// Tasks that nobody awaits. Every operation that is started and left to run on its own goes
// through runDetached(): what escapes the task (a listener that threw, a failed wait) is logged as
// one line, the fixed context text followed by the error, and goes no further. A task whose
// continuation must end with a widget uses QCoro::connect(task, widget, ...) instead.
//
// Threading: UI thread only.

#include <QCoroTask>
#include <QString>

namespace tamsel {

void runDetached(QCoro::Task<> task, const QString &context);

}  // namespace tamsel
