#pragma once

// Included before every source of the project (see the top-level CMakeLists.txt).
//
// QCoro 0.8 asserts `handle != nullptr` inside Task<T>::operator co_await. Under g++ 12 that
// comparison finds std::expected's converting equality as a candidate whenever T is a Result of
// something constructible from nullptr (Result<QByteArray>, Result<QString>), and the candidate's
// noexcept clause recurses into itself: the program does not compile. QCoro's headers are
// therefore read once, here, with that assertion compiled out; every other Q_ASSERT is untouched.
#if defined(__cplusplus) && __has_include(<QCoroTask>)
#include <QtGlobal>
#pragma push_macro("Q_ASSERT")
#undef Q_ASSERT
#define Q_ASSERT(cond) static_cast<void>(0)
#include <QCoroTask>
#pragma pop_macro("Q_ASSERT")
#endif
