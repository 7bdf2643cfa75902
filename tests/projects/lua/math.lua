-- Integer and float arithmetic: floor division and modulo with signs,
-- 64-bit integers and their wrap-around, bitwise operators, conversions,
-- the math library and the number formatting of print.
print(7 // 2, -7 // 2, 7 % 3, -7 % 3, 7 % -3)
print(7 / 2, 7.0 // 2, 2^10, 10 / 2)
print(math.type(1), math.type(1.0), math.type("1"))
print(math.maxinteger, math.mininteger)
print(math.maxinteger + 1 == math.mininteger)
print(100000000000000 * 100000)
print(1 << 62, 1 << 63, 1 << 64, -1 >> 60)
print(0xFF & 0x0F, 0xF0 | 0x0F, 0xFF ~ 0x0F, ~0)
print(3 == 3.0, math.tointeger(3.0), math.tointeger(3.5), 3 | 0)
print(math.floor(-3.5), math.ceil(-3.5), math.floor(3.7), math.abs(-2^63))
print(math.max(3, 7.5, -1), math.min(3, 7.5, -1), math.huge, -math.huge)
print(math.sqrt(2), math.pi, math.sin(0), math.cos(math.pi))
print(1e15, 1e16, 2^53 + 1, 0.1 + 0.2 == 0.3, 0.1 + 0.2)
print(10 // 0.0, 0/0 ~= 0/0)
print(tonumber("0x10"), tonumber("10", 2), tonumber("  12  "), tonumber("1e2"),
      tonumber("z", 36), tonumber("abc"))
print("10" + 5, "3" * "4", 10 .. 20)
print(8 // 3 * 3 + 8 % 3, 2^-1, 5 // 0.5, 3 % math.huge)
local acc = {}
for i = 1, 2, 0.5 do acc[#acc + 1] = i end
print(table.concat(acc, " "))
local sieve, count = {}, 0
for i = 2, 10000 do
  if not sieve[i] then
    count = count + 1
    for j = i * i, 10000, i do sieve[j] = true end
  end
end
print(count)
local h = 0
for i = 1, 100000 do h = (h * 31 + i) & 0xFFFFFFFF end
print(h)
