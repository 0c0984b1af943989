-- Tests of the LuaJIT module against the library in IMGOP_LIBRARY:
--   IMGOP_LIBRARY=build/release/libimgop.so luajit lua/test_imgop.lua
-- Every operation equals its entry point called directly, bit for bit; errors carry
-- their kind and reason; the library is found in the documented order.
-- Prints "N passed, N failed" and exits non-zero on a failure.

local here = debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path
local ffi = require("ffi")
local imgop = require("imgop")

local LIBRARY = assert(os.getenv("IMGOP_LIBRARY"), "set IMGOP_LIBRARY to the libimgop.so under test")
local C = ffi.load(LIBRARY)
local passed, failed = 0, 0

local function test(name, body)
  local ok, problem = pcall(body)
  if ok then
    passed = passed + 1
  else
    failed = failed + 1
    print("FAILED " .. name .. ": " .. tostring(problem))
  end
end

local function random(n, seed)
  local state = seed
  local array = imgop.floats(n)
  for i = 0, n - 1 do
    state = (state * 1103515245 + 12345) % 2147483648
    array[i] = state / 2147483648 * 255
  end
  return array
end

local function same(a, b, n)
  return ffi.string(ffi.cast("const char*", a), 4 * n) == ffi.string(ffi.cast("const char*", b), 4 * n)
end

local W, H = 37, 29 -- width and height differ, so a swap of the two changes every result
local N = W * H
local SRC = random(N, 1)
local MASK = imgop.floats(N)
for i = 0, N - 1 do
  MASK[i] = SRC[i] > 128 and 1 or 0
end
local TENSOR = imgop.structure_tensor(SRC, W, H, 1.0, 2.0)
local function doubles(list)
  return ffi.new("double[?]", #list, list)
end

-- {name, the module's call -> result planes, the direct call filling planes, planes, plane size}
local CASES = {}
local function case(name, via_module, direct, count, n)
  CASES[#CASES + 1] = { name, via_module, direct, count or 1, n or N }
end
local function bands(result, names)
  local list = {}
  for i, band in ipairs(names) do
    list[i] = result[band]
  end
  return list
end

local KERNEL = { 1, 2, 0, -1, 3, 0.5, 0.25, -2, 1, 0, 4, 1, 1, 1, -3 }
case("convolve", function()
  return { imgop.convolve(SRC, W, H, KERNEL, 5, 3) }
end, function(d)
  return C.imgop_convolveimage_c(SRC, d[1], doubles(KERNEL), W, H, 5, 3)
end)
case("separable_convolve", function()
  return { imgop.separable_convolve(SRC, W, H, { 1, 2, 1 }, { 0.5, 0, -0.25, 1, 2 }) }
end, function(d)
  return C.imgop_separableconvolveimage_c(SRC, d[1], doubles({ 1, 2, 1 }), doubles({ 0.5, 0, -0.25, 1, 2 }), W, H, 3, 5)
end)
for _, pair in ipairs({
  { "gaussian_smoothing", "imgop_gaussiansmoothing_c" },
  { "gaussian_gradient_magnitude", "imgop_gaussiangradientmagnitude_c" },
  { "laplacian_of_gaussian", "imgop_laplacianofgaussian_c" },
}) do
  case(pair[1], function()
    return { imgop[pair[1]](SRC, W, H, 1.5) }
  end, function(d)
    return C[pair[2]](SRC, d[1], W, H, 1.5)
  end)
end
case("gaussian_gradient", function()
  return bands(imgop.gaussian_gradient(SRC, W, H, 1.2), { "x", "y" })
end, function(d)
  return C.imgop_gaussiangradient_c(SRC, d[1], d[2], W, H, 1.2)
end, 2)
case("hessian_matrix_of_gaussian", function()
  return bands(imgop.hessian_matrix_of_gaussian(SRC, W, H, 1.2), { "xx", "xy", "yy" })
end, function(d)
  return C.imgop_hessianmatrixofgaussian_c(SRC, d[1], d[2], d[3], W, H, 1.2)
end, 3)
case("simple_sharpening", function()
  return { imgop.simple_sharpening(SRC, W, H, 0.7) }
end, function(d)
  return C.imgop_simplesharpening_c(SRC, d[1], W, H, 0.7)
end)
case("gaussian_sharpening", function()
  return { imgop.gaussian_sharpening(SRC, W, H, 0.7, 1.1) }
end, function(d)
  return C.imgop_gaussiansharpening_c(SRC, d[1], W, H, 0.7, 1.1)
end)
case("nonlinear_diffusion", function()
  return { imgop.nonlinear_diffusion(SRC, W, H, 12, 2.5) }
end, function(d)
  return C.imgop_nonlineardiffusion_c(SRC, d[1], W, H, 12, 2.5)
end)
case("structure_tensor", function()
  return bands(imgop.structure_tensor(SRC, W, H, 1.0, 2.0), { "xx", "xy", "yy" })
end, function(d)
  return C.imgop_structuretensor_c(SRC, d[1], d[2], d[3], W, H, 1.0, 2.0)
end, 3)
for _, pair in ipairs({ { "boundary_tensor", "imgop_boundarytensor_c" }, { "boundary_tensor1", "imgop_boundarytensor1_c" } }) do
  case(pair[1], function()
    return bands(imgop[pair[1]](SRC, W, H, 1.3), { "xx", "xy", "yy" })
  end, function(d)
    return C[pair[2]](SRC, d[1], d[2], d[3], W, H, 1.3)
  end, 3)
end
case("gradient_energy_tensor", function()
  return bands(imgop.gradient_energy_tensor(SRC, W, H, { 0.5, 0, -0.5 }, { 0.25, 0.5, 0.25 }), { "xx", "xy", "yy" })
end, function(d)
  return C.imgop_gradientenergytensor_c(SRC, doubles({ 0.5, 0, -0.5 }), doubles({ 0.25, 0.5, 0.25 }), d[1], d[2], d[3], W, H, 3, 3)
end, 3)
case("tensor_eigen_representation", function()
  return bands(imgop.tensor_eigen_representation(TENSOR, W, H), { "large", "small", "orientation" })
end, function(d)
  return C.imgop_tensoreigenrepresentation_c(TENSOR.xx, TENSOR.xy, TENSOR.yy, d[1], d[2], d[3], W, H)
end, 3)
case("tensor_trace", function()
  return { imgop.tensor_trace(TENSOR, W, H) }
end, function(d)
  return C.imgop_tensortrace_c(TENSOR.xx, TENSOR.xy, TENSOR.yy, d[1], W, H)
end)
case("tensor_to_edge_corner", function()
  return bands(imgop.tensor_to_edge_corner(TENSOR, W, H), { "edgeness", "orientation", "cornerness" })
end, function(d)
  return C.imgop_tensortoedgecorner_c(TENSOR.xx, TENSOR.xy, TENSOR.yy, d[1], d[2], d[3], W, H)
end, 3)
case("hourglass_filter", function()
  return bands(imgop.hourglass_filter(TENSOR, W, H, 1.0, 0.4), { "xx", "xy", "yy" })
end, function(d)
  return C.imgop_hourglassfilter_c(TENSOR.xx, TENSOR.xy, TENSOR.yy, d[1], d[2], d[3], W, H, 1.0, 0.4)
end, 3)
case("resize", function()
  return { imgop.resize(SRC, W, H, 23, 41, { order = "quadratic" }) }
end, function(d)
  return C.imgop_resizeimage_c(SRC, d[1], W, H, 23, 41, 2)
end, 1, 23 * 41)
case("rotate", function()
  return { imgop.rotate(SRC, W, H, 33, { order = 1 }) }
end, function(d)
  return C.imgop_rotateimage_c(SRC, d[1], W, H, 33, 1)
end)
-- Row by row in the module, column by column for the library.
case("affine_warp", function()
  return { imgop.affine_warp(SRC, W, H, { 1, 0.2, -3, 0.1, 0.9, 2, 0, 0, 1 }) }
end, function(d)
  return C.imgop_affinewarpimage_c(SRC, d[1], doubles({ 1, 0.1, 0, 0.2, 0.9, 0, -3, 2, 1 }), W, H, 3)
end)
case("reflect", function()
  return { imgop.reflect(SRC, W, H, "both") }
end, function(d)
  return C.imgop_reflectimage_c(SRC, d[1], W, H, 3)
end)
case("fourier_transform", function()
  return bands(imgop.fourier_transform(SRC, W, H), { "real", "imag" })
end, function(d)
  return C.imgop_fouriertransform_c(SRC, d[1], d[2], W, H)
end, 2)
for _, pair in ipairs({ { "label_image", "imgop_labelimage_c", MASK }, { "watersheds", "imgop_watersheds_c", SRC } }) do
  case(pair[1], function()
    local r = imgop[pair[1]](pair[3], W, H)
    local count = imgop.floats(N)
    count[0] = r.count
    return { r.labels, count }
  end, function(d)
    local count = C[pair[2]](pair[3], d[1], W, H)
    d[2][0] = count
    return count > 0 and 0 or count
  end, 2)
end
case("region_image_to_crack_edge_image", function()
  return { imgop.region_image_to_crack_edge_image(MASK, W, H, { edge_marker = -1 }) }
end, function(d)
  return C.imgop_regionimagetocrackedgeimage_c(MASK, d[1], W, H, -1)
end, 1, (2 * W - 1) * (2 * H - 1))
case("distance_transform", function()
  return { imgop.distance_transform(MASK, W, H, { norm = "l1" }) }
end, function(d)
  return C.imgop_distancetransform_c(MASK, d[1], W, H, 0, 1)
end)
for _, pair in ipairs({ { "disc_erosion", "imgop_discerosion_c" }, { "disc_dilation", "imgop_discdilation_c" } }) do
  case(pair[1], function()
    return { imgop[pair[1]](SRC, W, H, 2) }
  end, function(d)
    return C[pair[2]](SRC, d[1], W, H, 2)
  end)
end
case("canny_edge_image", function()
  return { imgop.canny_edge_image(SRC, W, H, 1.0, 20, { edge_marker = 7 }) }
end, function(d)
  return C.imgop_cannyedgeimage_c(SRC, d[1], W, H, 1.0, 20, 7)
end)
case("difference_of_exponential_edge_image", function()
  return { imgop.difference_of_exponential_edge_image(SRC, W, H, 1.0, 5, { edge_marker = 7 }) }
end, function(d)
  return C.imgop_differenceofexponentialedgeimage_c(SRC, d[1], W, H, 1.0, 5, 7)
end)

for _, row in ipairs(CASES) do
  local name, via_module, direct, count, n = unpack(row)
  test(name .. " equals its entry point bit for bit", function()
    local got = via_module()
    local expected = {}
    for i = 1, count do
      expected[i] = imgop.floats(n)
    end
    assert(direct(expected) == 0, "the direct call failed")
    assert(#got == count, "plane count " .. #got)
    for i = 1, count do
      assert(same(got[i], expected[i], n), "plane " .. i .. " differs")
    end
  end)
end

test("every entry point but the file calls has a row above", function()
  local covered = {}
  for _, row in ipairs(CASES) do
    covered[row[1]] = true
  end
  for cname, name in pairs(imgop.ENTRY_POINTS) do
    assert(type(imgop[name]) == "function", name)
    local file_call = name == "image_info" or name == "read_image" or name == "write_image"
    assert(covered[name] or file_call, name .. " not covered")
  end
end)

-- Spline orders by name and by number, and the library's code for each; resize's earlier
-- option name method gives the same.
local SHEAR = { 1, 0.2, -3, 0.1, 0.9, 2, 0, 0, 1 }
for code, name in ipairs({ "nearest", "linear", "quadratic", "cubic", "quartic" }) do
  code = code - 1
  test(string.format("spline order '%s' is code %d in resize, rotate and affine_warp", name, code), function()
    local resized = imgop.floats(23 * 41)
    assert(C.imgop_resizeimage_c(SRC, resized, W, H, 23, 41, code) == 0)
    for _, opts in ipairs({ { order = name }, { order = code }, { method = name } }) do
      assert(same(imgop.resize(SRC, W, H, 23, 41, opts), resized, 23 * 41))
    end
    local turned = imgop.floats(N)
    assert(C.imgop_rotateimage_c(SRC, turned, W, H, 33, code) == 0)
    assert(same(imgop.rotate(SRC, W, H, 33, { order = name }), turned, N))
    local warped = imgop.affine_warp(SRC, W, H, SHEAR, { order = code })
    assert(same(imgop.affine_warp(SRC, W, H, SHEAR, { order = name }), warped, N))
  end)
end

-- Worked examples on a 3 x 2 image 0 1 2 / 3 4 5.
local SMALL = ffi.new("float[6]", { 0, 1, 2, 3, 4, 5 })
local function values(array, n)
  local list = {}
  for i = 0, n - 1 do
    list[#list + 1] = string.format("%.6g", array[i])
  end
  return table.concat(list, " ")
end
local EXAMPLES = {
  { "reflect upside-down", function()
    return imgop.reflect(SMALL, 3, 2, "upside-down")
  end, "3 4 5 0 1 2" },
  { "reflect left-right", function()
    return imgop.reflect(SMALL, 3, 2, "left-right")
  end, "2 1 0 5 4 3" },
  { "reflect both", function()
    return imgop.reflect(SMALL, 3, 2, "both")
  end, "5 4 3 2 1 0" },
  { "reflect by the earlier name vertical", function()
    return imgop.reflect(SMALL, 3, 2, "vertical")
  end, "3 4 5 0 1 2" },
  { "reflect by the earlier name horizontal", function()
    return imgop.reflect(SMALL, 3, 2, "horizontal")
  end, "2 1 0 5 4 3" },
  { "trace", function()
    return imgop.tensor_trace({ xx = SMALL, xy = imgop.floats(6, 9), yy = SMALL }, 3, 2)
  end, "0 2 4 6 8 10" },
  { "distance l1 to the corner", function()
    return imgop.distance_transform(ffi.new("float[6]", { 1, 0, 0, 0, 0, 0 }), 3, 2, { norm = "l1" })
  end, "0 1 2 1 2 3" },
  { "labels of two regions", function()
    return imgop.label_image(ffi.new("float[6]", { 1, 1, 0, 1, 1, 0 }), 3, 2).labels
  end, "1 1 2 1 1 2" },
}
for _, example in ipairs(EXAMPLES) do
  test("worked example: " .. example[1], function()
    local got = values(example[2](), 6)
    assert(got == example[3], got)
  end)
end

test("eigenvalues and orientation of (0, 1, 0)", function()
  local one = function(v)
    return ffi.new("float[1]", v)
  end
  local e = imgop.tensor_eigen_representation({ xx = one(0), xy = one(1), yy = one(0) }, 1, 1)
  assert(e.large[0] == 1 and e.small[0] == -1, "eigenvalues")
  assert(math.abs(e.orientation[0] - math.pi / 4) < 1e-6, "orientation")
end)

test("out arrays are written in place and returned", function()
  local out = imgop.floats(N, -1)
  assert(imgop.gaussian_smoothing(SRC, W, H, 1.5, { out = out }) == out)
  assert(same(out, imgop.gaussian_smoothing(SRC, W, H, 1.5), N))
  local gradient = { x = imgop.floats(N), y = imgop.floats(N) }
  local result = imgop.gaussian_gradient(SRC, W, H, 1.2, { out = gradient })
  assert(result.x == gradient.x and result.y == gradient.y)
end)

test("a gray and a colour image survive a TIFF round trip bit for bit", function()
  local folder = os.tmpname()
  os.remove(folder)
  assert(os.execute("mkdir -p " .. folder) == 0)
  local gray = folder .. "/gray.tif"
  imgop.write_image(gray, SRC, W, H)
  local info = imgop.image_info(gray)
  assert(info.width == W and info.height == H and info.bands == 1)
  local back = imgop.read_image(gray)
  assert(back.width == W and same(back.data, SRC, N))
  local colour = folder .. "/colour.tif"
  local blue = random(N, 2)
  imgop.write_image(colour, { red = SRC, green = MASK, blue = blue }, W, H)
  local read = imgop.read_image(colour)
  assert(same(read.red, SRC, N) and same(read.green, MASK, N) and same(read.blue, blue, N))
  local mean = imgop.read_image(colour, { mode = "gray" }).data
  local f = function(v)
    return tonumber(ffi.new("float", v))
  end
  assert(mean[17] == f(f(f(SRC[17] + MASK[17]) + blue[17]) / 3))
  os.execute("rm -rf " .. folder)
end)

-- {what, the call, the error kind, text the message holds}
local ERRORS = {
  { "kernel larger than the image", function()
    imgop.gaussian_smoothing(SRC, W, H, 9)
  end, "ImgopError", "gaussian_smoothing(37 x 29 image, scale=9.0) failed: the kernel of 55 taps does not fit a 37 x 29 image" },
  { "zero derivative scale", function()
    imgop.gaussian_gradient(SRC, W, H, 0)
  end, "ImgopError", "scale must be finite and positive, got 0.0" },
  { "negative factor", function()
    imgop.simple_sharpening(SRC, W, H, -1)
  end, "ImgopError", "factor must be non-negative, got -1.0" },
  { "polar filter", function()
    imgop.boundary_tensor(SRC, W, H, 5)
  end, "ImgopError", "the polar filter of 41 taps does not fit a 37 x 29 image" },
  { "hourglass rho", function()
    imgop.hourglass_filter(TENSOR, W, H, 1, -1)
  end, "ImgopError", "rho must be finite and non-negative, got -1.0" },
  { "watersheds below 2 x 2", function()
    imgop.watersheds(SRC, 1, 5)
  end, "ValueError", "image holds" },
  { "negative radius", function()
    imgop.disc_erosion(SRC, W, H, -2)
  end, "ImgopError", "radius must be non-negative, got -2" },
  { "quartic spline on a small image", function()
    imgop.rotate(ffi.new("float[25]"), 5, 5, 10, { order = 4 })
  end, "ImgopError", "spline order 4 needs an image of at least 6 x 6, got 5 x 5" },
  { "unknown extension", function()
    imgop.write_image("/tmp/imgop-lua-test.xyz", SRC, W, H)
  end, "ImgopError", "unknown extension 'xyz'" },
  { "missing folder", function()
    imgop.write_image("/nonexistent/folder/a.png", SRC, W, H)
  end, "ImgopError", "the folder '/nonexistent/folder' does not exist" },
  { "missing file", function()
    imgop.read_image("/nonexistent/a.png")
  end, "FileNotFoundError", "no such file: '/nonexistent/a.png'" },
  { "even kernel side (status 2)", function()
    imgop.convolve(SRC, W, H, { 1, 1, 1, 1, 1, 1 }, 2, 3)
  end, "ValueError", "convolve(37 x 29 image, kernel of 2 x 3 taps): kernel sides must be odd, got 2 x 3 (columns x rows)" },
  { "unknown reflection", function()
    imgop.reflect(SRC, W, H, "sideways")
  end, "ValueError", "mode must be one of 'upside-down', 'left-right', 'both', got 'sideways'" },
  { "unknown norm", function()
    imgop.distance_transform(SRC, W, H, { norm = "l3" })
  end, "ValueError", "norm must be one of 'linf', 'l1', 'l2', got 'l3'" },
  { "unknown order name", function()
    imgop.resize(SRC, W, H, 4, 4, { order = "bicubic" })
  end, "ValueError", "order must be a spline order 0, 1, 2, 3 or 4 or one of 'nearest', 'linear', 'quadratic', 'cubic', 'quartic', got 'bicubic'" },
  { "fractional order", function()
    imgop.affine_warp(SRC, W, H, { 1, 0, 0, 0, 1, 0, 0, 0, 1 }, { order = 1.5 })
  end, "TypeError", "order must be an integer or a name, got 1.5" },
  { "order of another type", function()
    imgop.resize(SRC, W, H, 4, 4, { order = true })
  end, "TypeError", "order must be an integer or a name, got true" },
  { "order out of range", function()
    imgop.rotate(SRC, W, H, 1, { order = -1 })
  end, "ValueError", "order must be a spline order 0, 1, 2, 3 or 4 or one of 'nearest', 'linear', 'quadratic', 'cubic', 'quartic', got -1" },
  { "order and its earlier name method", function()
    imgop.resize(SRC, W, H, 4, 4, { order = 1, method = "linear" })
  end, "TypeError", "resize() got both order and its earlier name method" },
  { "quartic doubling a side of 3", function()
    imgop.resize(imgop.floats(9), 3, 3, 5, 5, { order = "quartic" })
  end, "ImgopError", "resize(3 x 3 image, shape=(5, 5), order='quartic') failed: order 'quartic' cannot double a side of 3 pixels" },
  { "cubic from a side of 2", function()
    imgop.resize(imgop.floats(16), 8, 2, 4, 4, { order = 3 })
  end, "ImgopError", "order 3 needs sides of at least 3, got 8 x 2" },
  { "spline order 5", function()
    imgop.rotate(SRC, W, H, 1, { order = 5 })
  end, "ValueError", "order must be a spline order" },
  { "projective matrix", function()
    imgop.affine_warp(SRC, W, H, { 1, 0, 0, 0, 1, 0, 0.1, 0, 1 })
  end, "ValueError", "matrix's last row must be (0, 0, 1)" },
  { "wrong sample count", function()
    imgop.gaussian_smoothing(SRC, W, H - 1, 1)
  end, "ValueError", "image holds 1073 samples, a 37 x 28 image needs 1036" },
  { "out of the wrong length", function()
    imgop.gaussian_smoothing(SRC, W, H, 1, { out = imgop.floats(5) })
  end, "ValueError", "out holds 5 samples, the result has 1073" },
  { "NUL byte in a path to read", function()
    imgop.image_info("a.png\0b")
  end, "ValueError", "path must not contain a NUL byte" },
  { "NUL byte in a path to write", function()
    imgop.write_image("a\0.png", SRC, W, H)
  end, "ValueError", "path must not contain a NUL byte" },
  { "NUL byte in a path to read pixels", function()
    imgop.read_image("\0")
  end, "ValueError", "path must not contain a NUL byte" },
  { "a table as image", function()
    imgop.gaussian_smoothing({ 1, 2, 3 }, 3, 1, 1)
  end, "TypeError", "image must be a float array" },
  { "a double array as image", function()
    imgop.gaussian_smoothing(ffi.new("double[3]"), 3, 1, 1)
  end, "TypeError", "image must hold floats" },
  { "fractional radius", function()
    imgop.disc_dilation(SRC, W, H, 1.5)
  end, "TypeError", "radius must be an integer" },
  { "zero width", function()
    imgop.gaussian_smoothing(SRC, 0, H, 1)
  end, "ValueError", "width must be at least 1" },
}
for _, row in ipairs(ERRORS) do
  local what, run, kind, text = unpack(row)
  test(what .. ": " .. kind, function()
    local ok, e = pcall(run)
    assert(not ok, "no error")
    assert(imgop.is_error(e, kind), "got " .. tostring(e))
    assert(e.message:find(text, 1, true), "message: " .. e.message)
  end)
end

test("refused calls leave out untouched", function()
  local out = imgop.floats(N, -7)
  local planes = { xx = imgop.floats(N, -7), xy = imgop.floats(N, -7), yy = imgop.floats(N, -7) }
  assert(not pcall(imgop.gaussian_smoothing, SRC, W, H, 9, { out = out }))
  assert(not pcall(imgop.canny_edge_image, SRC, W, H, 0, 1, { out = out }))
  assert(not pcall(imgop.boundary_tensor, SRC, W, H, 5, { out = planes }))
  for i = 0, N - 1 do
    assert(out[i] == -7 and planes.xx[i] == -7 and planes.xy[i] == -7 and planes.yy[i] == -7)
  end
end)

-- Library discovery, in a fresh luajit with the module copied to a temporary folder.
local function shell(command)
  local pipe = io.popen(command .. " 2>&1")
  local text = pipe:read("*a")
  pipe:close()
  return text
end
local SMOOTH = [[package.path = arg[1] .. "/?.lua;" .. package.path
local imgop = require("imgop")
local ok, e = pcall(function() return imgop.gaussian_smoothing(imgop.floats(64, 2), 8, 8, 1)[9] end)
print(ok and ("value " .. e) or tostring(e))]]
local script = os.tmpname()
local handle = io.open(script, "w")
handle:write(SMOOTH)
handle:close()

local function package_copy(library)
  local folder = os.tmpname()
  os.remove(folder)
  shell("mkdir -p " .. folder .. " && cp " .. here .. "/imgop.lua " .. folder)
  if library then
    shell("cp " .. LIBRARY .. " " .. folder .. "/" .. library)
  end
  return folder
end
local function smooth_in(folder, env)
  return shell("env -u IMGOP_LIBRARY LD_LIBRARY_PATH= " .. (env or "") .. " luajit " .. script .. " " .. folder)
end

test("IMGOP_LIBRARY is used", function()
  local text = smooth_in(package_copy(nil), "IMGOP_LIBRARY=" .. LIBRARY)
  assert(text:find("value 2"), text)
end)
for _, name in ipairs({ "libimgop.so", "libimgop.so.1" }) do
  test("a " .. name .. " next to the module is found", function()
    local text = smooth_in(package_copy(name))
    assert(text:find("value 2"), text)
  end)
end
test("without a library every place searched is listed, in order", function()
  local folder = package_copy(nil)
  local text = smooth_in(folder)
  local a = text:find("environment variable IMGOP_LIBRARY: not set", 1, true)
  local b = text:find("next to the package: " .. folder .. "/libimgop.so (no such file)", 1, true)
  local c = text:find("system loader: libimgop.so.1", 1, true)
  assert(text:find("LibraryNotFoundError: cannot find libimgop", 1, true) and a and b and c and a < b and b < c, text)
end)
test("a library that is not libimgop is refused by name", function()
  local ok, e = pcall(imgop.load, "libm.so.6")
  assert(not ok and imgop.is_error(e, "LibraryNotFoundError") and e.message:find("is not libimgop"), tostring(e))
  imgop.load(LIBRARY)
end)
os.remove(script)

test("the cdef holds every header declaration", function()
  local header = io.open(here .. "/../include/imgop.h"):read("*a")
  local count = 0
  for declaration in header:gmatch("\nIMGOP_API (int [%w_]+%b());") do
    count = count + 1
    local flat = declaration:gsub("%s+", " ")
    local source = io.open(here .. "/imgop.lua"):read("*a")
    assert(source:find("  " .. flat .. ";\n", 1, true), flat)
  end
  assert(count == 39, "declarations: " .. count)
  assert(#imgop.ENTRY_NAMES == 40)
end)

-- out= may be (or overlap) an input: the input is copied first, so every operation gives what
-- it gives into separate arrays holding out's values.
do
  local AW, AH = 23, 17
  local AN = AW * AH
  local ASRC = random(AN, 3)
  local REGIONS, AMASK = imgop.floats(AN), imgop.floats(AN)
  for i = 0, AN - 1 do
    REGIONS[i] = math.floor(ASRC[i] / 64)
    AMASK[i] = ASRC[i] > 128 and 1 or 0
  end
  local AT = imgop.structure_tensor(ASRC, AW, AH, 1.0, 2.0)
  local function copy(array, n)
    local c = imgop.floats(n)
    ffi.copy(c, array, 4 * n)
    return c
  end
  local function image_of(values)
    return function()
      return copy(values, AN)
    end
  end
  local function field()
    return { xx = copy(AT.xx, AN), xy = copy(AT.xy, AN), yy = copy(AT.yy, AN) }
  end
  local function itself(input)
    return input
  end
  -- out planes named by names, the one named band being the input itself
  local function banded(names, band)
    return function(input)
      local out = {}
      for _, b in ipairs(names) do
        out[b] = b == band and input or imgop.floats(AN, -3)
      end
      return out
    end
  end
  -- an image inside a larger buffer (kept alive by keep), and an out of m samples from halfway
  local keep = {}
  local function spread(values, m)
    return function()
      local buffer = imgop.floats(AN + m)
      ffi.copy(buffer, values, 4 * AN)
      keep[#keep + 1] = buffer
      return ffi.cast("float*", buffer)
    end
  end
  local function halfway(input)
    return input + math.floor(AN / 2)
  end
  local function labelled(r)
    return { labels = r.labels, count = imgop.floats(1, r.count) }
  end
  local TB = { "xx", "xy", "yy" }
  local RM, CM = 31 * 13, (2 * AW - 1) * (2 * AH - 1)
  local MATRIX = { 0.9, -0.2, 2, 0.25, 1.1, -1, 0, 0, 1 }
  local img = image_of(ASRC)
  -- {name, the input, out made from the input, samples of every out plane, the call}
  local ALIASED = {
    { "convolve", img, itself, AN, function(s, out)
      return imgop.convolve(s, AW, AH, { 1, 2, 0, -1, 3, 0.5, 0.25, -2, 1 }, 3, 3, { out = out })
    end },
    { "separable_convolve", img, itself, AN, function(s, out)
      return imgop.separable_convolve(s, AW, AH, { 1, 2, 1 }, { 0.5, 0, -1 }, { out = out })
    end },
    { "gaussian_smoothing", img, itself, AN, function(s, out)
      return imgop.gaussian_smoothing(s, AW, AH, 1.5, { out = out })
    end },
    { "gaussian_gradient", img, banded({ "x", "y" }, "y"), AN, function(s, out)
      return imgop.gaussian_gradient(s, AW, AH, 1.2, { out = out })
    end },
    { "gaussian_gradient_magnitude", img, itself, AN, function(s, out)
      return imgop.gaussian_gradient_magnitude(s, AW, AH, 1.2, { out = out })
    end },
    { "laplacian_of_gaussian", img, itself, AN, function(s, out)
      return imgop.laplacian_of_gaussian(s, AW, AH, 1.2, { out = out })
    end },
    { "hessian_matrix_of_gaussian", img, banded(TB, "xx"), AN, function(s, out)
      return imgop.hessian_matrix_of_gaussian(s, AW, AH, 1.2, { out = out })
    end },
    { "simple_sharpening", img, itself, AN, function(s, out)
      return imgop.simple_sharpening(s, AW, AH, 0.7, { out = out })
    end },
    { "gaussian_sharpening", img, itself, AN, function(s, out)
      return imgop.gaussian_sharpening(s, AW, AH, 0.7, 1.1, { out = out })
    end },
    { "nonlinear_diffusion", img, itself, AN, function(s, out)
      return imgop.nonlinear_diffusion(s, AW, AH, 12, 2.5, { out = out })
    end },
    { "structure_tensor", img, banded(TB, "xy"), AN, function(s, out)
      return imgop.structure_tensor(s, AW, AH, 1.0, 2.0, { out = out })
    end },
    { "boundary_tensor", img, banded(TB, "xx"), AN, function(s, out)
      return imgop.boundary_tensor(s, AW, AH, 1.5, { out = out })
    end },
    { "boundary_tensor1", img, banded(TB, "yy"), AN, function(s, out)
      return imgop.boundary_tensor1(s, AW, AH, 1.5, { out = out })
    end },
    { "gradient_energy_tensor", img, banded(TB, "xx"), AN, function(s, out)
      return imgop.gradient_energy_tensor(s, AW, AH, { 0.5, 0, -0.5 }, { 0.25, 0.5, 0.25 }, { out = out })
    end },
    { "tensor_eigen_representation", field, function(t)
      return { large = t.yy, small = t.xx, orientation = t.xy }
    end, AN, function(t, out)
      return imgop.tensor_eigen_representation(t, AW, AH, { out = out })
    end },
    { "tensor_trace", field, function(t)
      return t.yy
    end, AN, function(t, out)
      return imgop.tensor_trace(t, AW, AH, { out = out })
    end },
    { "tensor_to_edge_corner", field, function(t)
      return { edgeness = t.xy, orientation = t.yy, cornerness = t.xx }
    end, AN, function(t, out)
      return imgop.tensor_to_edge_corner(t, AW, AH, { out = out })
    end },
    { "hourglass_filter", field, function(t)
      return { xx = t.xx, xy = t.xy, yy = t.yy }
    end, AN, function(t, out)
      return imgop.hourglass_filter(t, AW, AH, 1.0, 1.5, { out = out })
    end },
    { "resize", spread(ASRC, RM), halfway, RM, function(s, out)
      return imgop.resize(s, AW, AH, 31, 13, { out = out })
    end },
    { "rotate", img, itself, AN, function(s, out)
      return imgop.rotate(s, AW, AH, 30, { out = out })
    end },
    { "rotate keeping out's pixels", img, itself, AN, function(s, out)
      return imgop.rotate(s, AW, AH, 30, { order = 1, background = false, out = out })
    end },
    { "affine_warp", img, itself, AN, function(s, out)
      return imgop.affine_warp(s, AW, AH, MATRIX, { out = out })
    end },
    { "affine_warp keeping out's pixels", img, itself, AN, function(s, out)
      return imgop.affine_warp(s, AW, AH, MATRIX, { background = false, out = out })
    end },
    { "fourier_transform", img, banded({ "real", "imag" }, "real"), AN, function(s, out)
      return imgop.fourier_transform(s, AW, AH, { out = out })
    end },
    { "label_image", image_of(REGIONS), itself, AN, function(s, out)
      return labelled(imgop.label_image(s, AW, AH, { out = out }))
    end },
    { "watersheds", img, itself, AN, function(s, out)
      return labelled(imgop.watersheds(s, AW, AH, { out = out }))
    end },
    { "region_image_to_crack_edge_image", spread(REGIONS, CM), halfway, CM, function(s, out)
      return imgop.region_image_to_crack_edge_image(s, AW, AH, { out = out })
    end },
    { "distance_transform", image_of(AMASK), itself, AN, function(s, out)
      return imgop.distance_transform(s, AW, AH, { out = out })
    end },
    { "disc_erosion", img, itself, AN, function(s, out)
      return imgop.disc_erosion(s, AW, AH, 2, { out = out })
    end },
    { "disc_dilation", img, itself, AN, function(s, out)
      return imgop.disc_dilation(s, AW, AH, 2, { out = out })
    end },
    { "canny_edge_image", img, itself, AN, function(s, out)
      return imgop.canny_edge_image(s, AW, AH, 1.2, 4, { edge_marker = 300, out = out })
    end },
    { "difference_of_exponential_edge_image", img, itself, AN, function(s, out)
      return imgop.difference_of_exponential_edge_image(s, AW, AH, 1.5, 2, { edge_marker = 300, out = out })
    end },
  }
  for _, mode in ipairs({ "upside-down", "left-right", "both" }) do
    ALIASED[#ALIASED + 1] = { "reflect " .. mode, img, itself, AN, function(s, out)
      return imgop.reflect(s, AW, AH, mode, { out = out })
    end }
  end
  -- {band name or 1 -> plane} of a result, and a copy of an input or out of n samples a plane
  local function planes(value)
    return type(value) == "table" and value or { value }
  end
  local function copied(value, n)
    if type(value) ~= "table" then
      return copy(value, n)
    end
    local c = {}
    for band, plane in pairs(value) do
      c[band] = copy(plane, n)
    end
    return c
  end
  local function equal(a, b, n)
    for band, plane in pairs(planes(a)) do
      local m = band == "count" and 1 or n
      if not same(plane, planes(b)[band], m) then
        return band
      end
    end
    return nil
  end
  for _, row in ipairs(ALIASED) do
    local name, input, out_of, m, run = unpack(row)
    test(name .. " into out sharing the input's memory equals the call into a separate out", function()
      local given = input()
      local out = out_of(given)
      local separate = copied(out, m)
      local expected = run(copied(given, AN), separate)
      local got = run(given, out)
      local band = equal(got, expected, m)
      assert(band == nil, "result band " .. tostring(band) .. " differs")
      band = equal(out, separate, m)
      assert(band == nil, "out band " .. tostring(band) .. " differs")
    end)
  end
end

print(string.format("%d passed, %d failed", passed, failed))
os.exit(failed == 0 and 0 or 1)
