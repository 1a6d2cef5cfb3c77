#include "kvxml/src/Init_XML.h"

#include <gtest/gtest.h>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstring>

using KV::XML::Lib;

namespace {

// Proof that Xerces-C really runs: a small document parses without errors.
int parseErrors()
{
    static const char kDoc[] = "<deck><input mode=\"phono\"/></deck>";
    xercesc::XercesDOMParser parser;
    xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(kDoc), std::strlen(kDoc), "deck");
    parser.parse(source);
    return int(parser.getErrorCount());
}

TEST(XmlLibTest, XercesRunsFromTheFirstUseToTheLastDeInit)
{
    ASSERT_EQ(Lib::initCount(), 0);
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    // Outside an init / deInit span there is nothing to use.
    EXPECT_FALSE(Lib::use());
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);

    // Starting the library leaves Xerces-C alone until something needs it.
    ASSERT_TRUE(Lib::init());
    EXPECT_TRUE(Lib::isInitialized());
    EXPECT_FALSE(Lib::isXercesRunning());
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);

    ASSERT_TRUE(Lib::use());
    EXPECT_TRUE(Lib::isXercesRunning());
    EXPECT_NE(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    EXPECT_EQ(parseErrors(), 0);
    // A second use does not initialise it twice: one Terminate must end it below.
    ASSERT_TRUE(Lib::use());

    ASSERT_TRUE(Lib::init());
    EXPECT_EQ(Lib::initCount(), 2);
    Lib::deInit();
    EXPECT_EQ(Lib::initCount(), 1);
    EXPECT_NE(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    EXPECT_EQ(parseErrors(), 0);

    Lib::deInit();
    EXPECT_FALSE(Lib::isInitialized());
    EXPECT_FALSE(Lib::isXercesRunning());
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);

    // It starts again after a full stop.
    ASSERT_TRUE(Lib::init());
    ASSERT_TRUE(Lib::use());
    EXPECT_EQ(parseErrors(), 0);
    Lib::deInit();
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
}

TEST(XmlLibTest, ASpanThatNeverUsedXercesStopsWithoutIt)
{
    ASSERT_TRUE(Lib::init());
    Lib::deInit();
    EXPECT_FALSE(Lib::isXercesRunning());
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
}

TEST(XmlLibTest, DeInitWithoutInitChangesNothing)
{
    ASSERT_EQ(Lib::initCount(), 0);
    Lib::deInit();
    EXPECT_EQ(Lib::initCount(), 0);
    ASSERT_TRUE(Lib::init());
    EXPECT_EQ(Lib::initCount(), 1);
    Lib::deInit();
}

} // namespace
