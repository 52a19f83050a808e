// The four people in onboarding's illustration of a place, each with the card the room would show.
#pragma once

#include <array>
#include <string_view>

namespace lanternby {

struct ExamplePerson {
  std::string_view id;
  std::string_view name;
  std::string_view picture;  // an asset path
  std::string_view flag;     // country code
  std::string_view country;
  std::string_view place;
  std::string_view zone;
  std::string_view activity;
  std::string_view duration;
  std::string_view x, y;  // percent of the picture
  std::string_view scale;
  std::string_view cardSide;  // "right" or "left"
};

inline constexpr std::array<ExamplePerson, 4> kExamplePeople = {{
    {"linden", "Linden", "/onboarding/people/linden-art.jpg", "cn", "China", "San Francisco", "America/Los_Angeles",
     "Working on a side project", "Here for 36 min", "33", "47", "0.78", "right"},
    {"heron", "Heron", "/onboarding/people/heron.jpg", "ie", "Ireland", "Berlin", "Europe/Berlin",
     "Reading The Odyssey", "Here for 51 min", "81", "41", "0.82", "left"},
    {"quill", "Quill", "/onboarding/people/quill-dog.jpg", "br", "Brazil", "Kyoto", "Asia/Tokyo", "Studying Japanese",
     "Here for 18 min", "69", "56", "0.94", "left"},
    {"birch", "Birch", "/onboarding/people/birch.jpg", "fr", "France", "Toronto", "America/Toronto", "Writing an essay",
     "Here for 24 min", "27", "70", "1.12", "right"},
}};

inline constexpr std::string_view kPreviewedPerson = "quill";

}  // namespace lanternby
