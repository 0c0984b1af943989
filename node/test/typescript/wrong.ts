// Must not compile: a spline order name the package does not know.
import * as imgop from "../../index";

imgop.resize(new Float32Array(4), 2, 2, 4, 4, { order: "bicubic" });
