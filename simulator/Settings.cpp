/*
 * Turns three environment variables into a Settings value, refusing bad text with a message that
 * names the variable and quotes its value. readSettings() fetches the texts and hands them to
 * parsePace() and parseFault(), which can also be called on their own. The step and fault tables
 * serve both to recognise names and to list them in messages, so the two cannot drift apart.
 */
#include "Settings.h"

#include "Console.h"

#include <cmath>
#include <cstdlib>

namespace {

const char PACE_VARIABLE[] = "PELLIX_SIM_PACE";
// Session::checkFault() spells this name out in its own message, so a rename has to cover both.
const char FAULT_VARIABLE[] = "PELLIX_SIM_FAULT";
const char IMAGE_VARIABLE[] = "PELLIX_SIM_FLASH_IMAGE";

// A hundred times slower is already minutes for a small image; more is a typo.
const double MAX_PACE = 100.0;

// A step missing here could not be chosen for a hang, nor would it appear in the message listing
// the choices.
const Step ALL_STEPS[] = {Step::Check,   Step::Http,    Step::Wait,   Step::Ready, Step::Erase,
                          Step::Restart, Step::Program, Step::Verify, Step::Start};

struct NamedFault
{
    const char *name;
    Fault::Kind kind;
};

const NamedFault SIMPLE_FAULTS[] = {
        {"no-bootloader", Fault::Kind::NoBootloader},
        {"slow-bootloader", Fault::Kind::SlowBootloader},
        {"erase-fail", Fault::Kind::EraseFail},
        {"verify-fail", Fault::Kind::VerifyFail},
        {"crash", Fault::Kind::Crash},
};

// The faults that take an argument, as the usage messages name them.
const char WRITE_FAIL_USAGE[] = "write-fail:BLOCK";
const char HANG_USAGE[] = "hang:STEP";

std::string stepNames()
{
    std::string names;
    for (const Step step : ALL_STEPS)
        names += std::string(names.empty() ? "" : ", ") + stepName(step);
    return names;
}

// Each simple fault brings its own trailing comma, which works because the two faults with an
// argument always follow.
std::string faultNames()
{
    std::string names;
    for (const NamedFault &f : SIMPLE_FAULTS)
        names += std::string(f.name) + ", ";
    return names + WRITE_FAIL_USAGE + ", " + HANG_USAGE;
}

// An unset variable and an empty one both come back as an empty string, so callers treat them
// alike.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace

const char *stepName(Step step)
{
    switch (step) {
    case Step::Check: return "check";
    case Step::Http: return "http";
    case Step::Wait: return "wait";
    case Step::Ready: return "ready";
    case Step::Erase: return "erase";
    case Step::Restart: return "restart";
    case Step::Program: return "program";
    case Step::Verify: return "verify";
    case Step::Start: return "start";
    }
    return "?";
}

bool parsePace(const std::string &text, double &pace, std::string &problem)
{
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, since strtod stops at once on the terminator and would pass
    // as 0. Trailing characters, as in "2x", leave *end non-zero. NaN would slip through both
    // range comparisons, so isfinite() rejects it.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0 || value > MAX_PACE) {
        problem = format("%s='%s': expected a number from 0 to %g", PACE_VARIABLE, text.c_str(),
                         MAX_PACE);
        return false;
    }
    pace = value;
    return true;
}

bool parseFault(const std::string &text, Fault &fault, std::string &problem)
{
    // Clears what an earlier call may have left, so a block or step never survives into another
    // fault.
    fault = Fault{};
    if (text.empty() || text == "none")
        return true;
    for (const NamedFault &f : SIMPLE_FAULTS) {
        if (text == f.name) {
            fault.kind = f.kind;
            return true;
        }
    }

    // Without a colon, the name is the whole text and the argument is empty, so a bare "hang" gets
    // the usage message for hang rather than "unknown fault".
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    const std::string arg = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (name == "write-fail") {
        // Nine digits at most keep the value within a 32-bit unsigned long, so stoul cannot throw.
        // Digits only also shuts out the signs and spaces that stoul would accept.
        const bool digitsOnly = !arg.empty() && arg.size() <= 9
                && arg.find_first_not_of("0123456789") == std::string::npos;
        if (!digitsOnly || std::stoul(arg) == 0) {
            problem = format("%s='%s': expected %s with a block number from 1 on", FAULT_VARIABLE,
                             text.c_str(), WRITE_FAIL_USAGE);
            return false;
        }
        fault.kind = Fault::Kind::WriteFail;
        fault.block = std::stoul(arg);
        return true;
    }
    if (name == "hang") {
        for (Step step : ALL_STEPS) {
            if (arg == stepName(step)) {
                fault.kind = Fault::Kind::Hang;
                fault.hangAfter = step;
                return true;
            }
        }
        problem = format("%s='%s': expected %s with STEP one of %s", FAULT_VARIABLE, text.c_str(),
                         HANG_USAGE, stepNames().c_str());
        return false;
    }
    problem = format("%s='%s': unknown fault (known: %s)", FAULT_VARIABLE, text.c_str(),
                     faultNames().c_str());
    return false;
}

bool readSettings(Settings &settings, std::string &problem)
{
    settings = Settings{};
    const std::string pace = environment(PACE_VARIABLE);
    // An empty value skips the parser, which would refuse it, and leaves the default pace of 1.
    if (!pace.empty() && !parsePace(pace, settings.pace, problem))
        return false;
    if (!parseFault(environment(FAULT_VARIABLE), settings.fault, problem))
        return false;
    // Taken as it is; a path that cannot be written shows up only when Session::run() saves the
    // flash at the end.
    settings.flashImagePath = environment(IMAGE_VARIABLE);
    return true;
}
