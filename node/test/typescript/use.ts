// Compiled (not run) by types.test.js: the declarations type a host's ordinary calls.
import * as imgop from "../../index";

const image = new Float32Array(64);
const smooth: Float32Array = imgop.gaussianSmoothing(image, 8, 8, 1, { out: image });
const gradient: Float32Array = imgop.gaussianGradient(image, 8, 8, 1).y;
const tensor: imgop.Tensor = imgop.structureTensor(image, 8, 8, 1, 2);
const corner: Float32Array = imgop.tensorToEdgeCorner(tensor, 8, 8).cornerness;
const colour: Float32Array = imgop.readImage("a.png", { mode: "rgb" }).red;
const count: number = imgop.labelImage(image, 8, 8).count;
const status: number = imgop.library().imgop_gaussiansmoothing_c(image, smooth, 8, 8, 1.0);
imgop.resize(image, 8, 8, 4, 4, { order: "cubic" });
imgop.resize(image, 8, 8, 4, 4, { order: 0 });
imgop.affineWarp(image, 8, 8, [1, 0, 0, 0, 1, 0, 0, 0, 1], { order: "quartic" });
imgop.reflect(image, 8, 8, "upside-down");
imgop.reflect(image, 8, 8, "vertical"); // an earlier name, still typed (deprecated)
imgop.resize(image, 8, 8, 4, 4, { method: "linear" }); // likewise
imgop.rotate(image, 8, 8, 30, { order: 1, background: null, out: smooth });
export { gradient, corner, colour, count, status };
