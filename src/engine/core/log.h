// The engine log: one entry point for every message of any thread.
//
// Thread safety: every function here may be called from any thread. Threaded
// subscribers run on the thread that logged, possibly concurrently with each
// other; main-thread subscribers run on the main thread when the frame loop calls
// DispatchMainThreadLog (once per frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// The message types of the log, named as their records name them.
enum class LogType { Error, Assert, Warning, Log, Exception };

// Returns "Error", "Assert", "Warning", "Log" or "Exception".
std::string_view LogTypeName(LogType type);

// Called with the message, its stack trace (may be empty) and its type.
using LogSubscriber = std::function<void(std::string_view condition, std::string_view stackTrace, LogType type)>;

// Identifies a subscription so that it can be removed.
using SubscriptionId = std::uint64_t;

// Logs one message. For Error, Assert and Exception an empty stackTrace is replaced
// by the calling thread's current stack as the engine can describe it.
void Log(LogType type, std::string_view message, std::string_view stackTrace = {});

// The most bytes of outside text (a server's body, a file's line) a log line quotes.
inline constexpr std::size_t kLogQuoteBytes = 300;

// `text` for quoting in a log line: unchanged when it has at most kLogQuoteBytes
// bytes, else its first kLogQuoteBytes bytes followed by "... (<n> bytes)".
std::string LogQuote(std::string_view text);

// Convenience forms of Log.
inline void LogInfo(std::string_view message) { Log(LogType::Log, message); }
inline void LogWarning(std::string_view message) { Log(LogType::Warning, message); }
inline void LogError(std::string_view message) { Log(LogType::Error, message); }

// Adds a subscriber called on the logging thread for every later message.
SubscriptionId SubscribeThreaded(LogSubscriber subscriber);

// Adds a subscriber called on the main thread, in log order, for every later message.
SubscriptionId SubscribeMainThread(LogSubscriber subscriber);

// Removes a subscription of either kind; once it returns, the subscriber is not
// running and will not be called again. Unknown ids are ignored.
void Unsubscribe(SubscriptionId id);

// Delivers queued messages to the main-thread subscribers. Call on the main thread.
void DispatchMainThreadLog();

// Sets a function that supplies the stack text for Error, Assert and Exception
// messages logged without one (the script layer installs its traceback here).
void SetStackProvider(std::function<std::string()> provider);

}  // namespace engine
