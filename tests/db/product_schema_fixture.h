// Fixture of the tests that run statements through the database object, once per engine: an open
// connection holding the product schema, handed to a KORAdoUtility with short retry pauses, and
// let go of again before the engine's database is dropped.
#pragma once

#include <memory>

#include "db/db_fixture.h"

namespace kor::testing {

class ProductSchemaTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped()) return;
        c_ = Open();
        kw::ado::CreateProductSchema(*c_);
        db_.SetADOConnection(c_);
        db_.SetTiming(FastRetries());
    }
    void TearDown() override {
        db_.SetADOConnection(nullptr);
        c_.reset();
        EngineTest::TearDown();
    }

    std::shared_ptr<kw::ado::Connection> c_;
    KORAdoUtility db_;
};

}  // namespace kor::testing
