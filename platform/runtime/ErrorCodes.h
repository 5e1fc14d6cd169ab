// ErrorCodes: the run-time error codes of the program, each named once.
//
// A run ends with one of these through raiseError (platform/runtime/RunTimeError.h); the report
// shows the number, so the numbers are the program's interface and never change.
#pragma once

#include <cstdint>

using ErrorCode = uint8_t;

namespace errorCode {

// The arithmetic and the screen.
constexpr ErrorCode illegalFunctionCall = 5;  // a screen call the mode or window refuses
constexpr ErrorCode overflow = 6;             // a value beyond its type, or with no text
constexpr ErrorCode outOfMemory = 7;          // memory, or a record store, is exhausted
constexpr ErrorCode divisionByZero = 11;      // also an invalid division

// The files, and the host failures they map from (platform/host/HostFiles.h).
constexpr ErrorCode badFileHandle = 51;  // the host refused a handle: an internal error
constexpr ErrorCode fileNotOpen = 52;    // no file open under the number
constexpr ErrorCode fileNotFound = 53;
constexpr ErrorCode fileAlreadyOpen = 55;
constexpr ErrorCode diskFull = 61;
constexpr ErrorCode badFileName = 64;
constexpr ErrorCode tooManyFiles = 67;
constexpr ErrorCode deviceUnavailable = 68;
constexpr ErrorCode writeProtected = 70;
constexpr ErrorCode diskNotReady = 71;
constexpr ErrorCode deviceFault = 72;
constexpr ErrorCode accessDenied = 75;
constexpr ErrorCode pathNotFound = 76;

// Codes from here on name no place in the program: their report has no location.
constexpr ErrorCode firstWithoutLocation = 241;

}  // namespace errorCode
