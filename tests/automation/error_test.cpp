/*
 * Tests how Raise builds an AutomationError carrying a number, description, source, help file and
 * help context, and the process-wide ErrorState from CurrentError. That record takes a caught
 * exception through Catch and raises it again through Raise. The cases cover the runtime text
 * given for an empty description and the mapping of plain standard exceptions.
 */
#include "platform/automation/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace kw {
namespace {

TEST(Errors, RaiseUsesTheRuntimeTextUnlessGivenOne) {
    struct Case {
        std::int32_t number;
        const char* description;
        const char* expected;
    };
    // An empty description takes the runtime's text for the number, and a number with no text of
    // its own, such as 1234, gets the generic text. A given description is kept as it is, also
    // with a negative number.
    const Case cases[] = {
        {6, "", "Overflow"},
        {13, "", "Type mismatch"},
        {9, "", "Subscript out of range"},
        {438, "", "Object doesn't support this property or method"},
        {450, "", "Wrong number of arguments or invalid property assignment"},
        {5, "", "Invalid procedure call or argument"},
        {1234, "", "Application-defined or object-defined error"},
        {-2147217864, "Row cannot be located for updating", "Row cannot be located for updating"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        try {
            Raise(c.number, "KORSyncOptions.Initialize", c.description, "help.chm", 42);
        } catch (const AutomationError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), c.expected);
            // what() gives the same text as description(), so a handler that catches
            // std::exception still sees it.
            EXPECT_STREQ(e.what(), c.expected);
            EXPECT_EQ(e.source(), "KORSyncOptions.Initialize");
            EXPECT_EQ(e.helpFile(), "help.chm");
            EXPECT_EQ(e.helpContext(), 42);
            continue;
        }
        // Only reached when Raise returns without throwing, because each caught case ends with
        // continue.
        ADD_FAILURE() << "nothing raised";
    }
}

TEST(Errors, CurrentErrorRecordsCatchesAndRaisesAgain) {
    ErrorState& current = CurrentError();
    // The record is shared by the whole process, so it is cleared first so that no earlier test
    // leaves values in it.
    current.Clear();
    EXPECT_EQ(&current, &CurrentError());  // one record per process

    // Set before the raise, so the check below shows that Catch copies the last DLL error into the
    // record.
    SetLastDllError(2);
    try {
        Raise(err::TypeMismatch, "MKORRoutines.KOR_Test");
    } catch (const std::exception& e) {
        current.Catch(e);
    }
    EXPECT_EQ(current.number, 13);
    EXPECT_EQ(current.description, "Type mismatch");
    EXPECT_EQ(current.source, "MKORRoutines.KOR_Test");
    EXPECT_EQ(current.lastDllError, 2);

    try {
        current.Raise();
        ADD_FAILURE() << "nothing raised";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.source(), "MKORRoutines.KOR_Test");
    }

    // A standard exception that is not an AutomationError is recorded with number 440, its what()
    // text and no source.
    current.Catch(std::runtime_error("disk on fire"));
    EXPECT_EQ(current.number, 440);
    EXPECT_EQ(current.description, "disk on fire");
    EXPECT_EQ(current.source, "");

    // std::bad_alloc is told apart from other standard exceptions and gets the out-of-memory
    // number and text.
    current.Catch(std::bad_alloc());
    EXPECT_EQ(current.number, err::OutOfMemory);
    EXPECT_EQ(current.description, "Out of memory");

    current.Clear();
    EXPECT_EQ(current.number, 0);
    EXPECT_EQ(current.description, "");
    EXPECT_EQ(current.lastDllError, 0);
    try {
        current.Raise();  // raising "no error" is an invalid call
        ADD_FAILURE() << "nothing raised";
    } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), err::InvalidProcedureCall);
    }
}

}  // namespace
}  // namespace kw
