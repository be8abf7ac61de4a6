// The plain way to write this program, for comparison: std::getline and
// std::endl on a std::cout that is synchronised with stdio.
#include <fstream>
#include <iostream>
#include <string>

int main() {
  std::ifstream input("102.txt");
  std::ofstream record("1021.txt");
  if (!input) return 0;
  int number = 0;
  input >> number;
  for (std::string line; std::getline(input, line);) std::cout << line << std::endl;
  record << number << ' ';
  return 0;
}
