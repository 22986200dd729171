#pragma once
// The stacked decoders' tests: their items checked against a table of kind, value and text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoders/DecodedItem.h"

namespace itemcheck {

struct Expected {
  decoders::ItemKind Kind;
  uint32_t Value;
  std::string Text;
};

// Each item as the table has it, in its order, none overlapping the one before.
inline void ExpectItems(const std::vector<decoders::DecodedItem>& items, const std::vector<Expected>& want) {
  ASSERT_EQ(items.size(), want.size());
  for (size_t k = 0; k < items.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(items[k].Kind, want[k].Kind);
    EXPECT_EQ(items[k].Value, want[k].Value);
    EXPECT_EQ(items[k].Text, want[k].Text);
    if (k > 0) {
      EXPECT_GT(items[k].Start, items[k - 1].End) << "items overlap";
    }
  }
}

}  // namespace itemcheck
